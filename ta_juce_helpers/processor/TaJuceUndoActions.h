#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "ta_juce_helpers/processor/TaJuceParams.h"

class TaJuceProcessorBase;

/** An undo record whose change has already been made when it is recorded.

    Changes are stored (and the product's handlers run) before the record reaches the undo
    manager, so no product code ever runs while the undo lock is held. The undo manager's
    first `perform` is therefore a no-op; a later `perform` (redo) makes the change again.
*/
class TaJucePerformedAction : public juce::UndoableAction
{
public:
    bool perform() override
    {
        if (m_alreadyPerformed)
        {
            m_alreadyPerformed = false;
            return m_valid;
        }
        return redo();
    }

    /** Marks the record as describing a change that has just been made. */
    void markAlreadyPerformed() noexcept { m_alreadyPerformed = true; }

protected:
    virtual bool redo() = 0;
    bool m_valid = true;

private:
    bool m_alreadyPerformed = false;
};

/** One parameter change. */
class TaJuceUndoableAction : public TaJucePerformedAction
{
public:
    TaJuceUndoableAction (TaJuceProcessorBase* p, int index, float oldVal, float newVal, bool notify)
        : processor (p), parameterIndex (index), oldValue (oldVal), newValue (newVal), notifyHost (notify)
    {
        m_valid = (p != nullptr);
    }

    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    TaJuceProcessorBase* processor;
    int parameterIndex;
    float oldValue, newValue;
    bool notifyHost;

protected:
    bool redo() override;
};

/** A switch of the A/B sides, or a copy of A to B.

    Only the host values of the two sides are kept (not whole 3000-record blocks): that is
    all the switch reads or writes, and it keeps a long undo history small.
*/
class TaJuceABUndoableAction : public TaJucePerformedAction
{
public:
    TaJuceABUndoableAction (TaJuceProcessorBase* p, int mode, int index, float oldVal, float newVal);

    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    TaJuceProcessorBase* processor;
    int mode;             // 0 switch sides, 1 copy A to B
    int parameterIndex;
    float oldValue, newValue;
    juce::Array<float> sideA, sideB;   // host values of the current program and of the other side

protected:
    bool redo() override;
};

/** One step through programs (or, with preset files, presets). */
class TaJucePresetNavUndoableAction : public TaJucePerformedAction
{
public:
    TaJucePresetNavUndoableAction (TaJuceProcessorBase* p, int navMode)
        : processor (p), mode (navMode)
    {
        m_valid = (p != nullptr);
    }

    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    TaJuceProcessorBase* processor;
    int targetProgram = 0, previousProgram = 0;
    juce::String targetFolder, targetName, previousFolder, previousName;
    int mode;   // 0 previous, 1 next, 2 load the given preset or program

    bool redo() override;

private:
    void finish();
};
