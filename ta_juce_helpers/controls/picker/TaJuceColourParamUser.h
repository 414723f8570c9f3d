#pragma once

/** Marks the classes that work with colour parameters (values on the 1/1000 grid that address
    palette entries: index = hue + 36 x shade row). No data, no operations. */
class TaJuceColourParamUser
{
public:
    virtual ~TaJuceColourParamUser() = default;
};
