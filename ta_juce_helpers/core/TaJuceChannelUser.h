#pragma once

/** Empty mix-in shared by the processor base, the editor base, the OpenGL
    component users and the observers.

    It carries no state; the destructor is protected so that nothing is ever
    deleted through a pointer to this base.
*/
class TaJuceChannelUser
{
protected:
    TaJuceChannelUser() noexcept = default;
    TaJuceChannelUser (const TaJuceChannelUser&) noexcept = default;
    TaJuceChannelUser& operator= (const TaJuceChannelUser&) noexcept = default;
    ~TaJuceChannelUser() = default;
};
