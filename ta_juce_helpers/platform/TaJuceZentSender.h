#pragma once

/** Base of the framework's clients of the inter-instance library; it carries no operations
    of its own. */
class TaJuceZentSender
{
public:
    TaJuceZentSender() = default;
    ~TaJuceZentSender() = default;
    TaJuceZentSender (const TaJuceZentSender&) = delete;
    TaJuceZentSender& operator= (const TaJuceZentSender&) = delete;
};
