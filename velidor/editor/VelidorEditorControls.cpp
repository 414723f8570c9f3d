// The alignment editor's answers to its controls: group-wide bypass, group renaming, and the
// polarity, bypass, delay, reference and track name of any instance of the group, written
// through the processor's editor links; after each such write every editor of the group
// refreshes at its next tick.
#include "velidor/editor/VelidorEditor.h"

#include "velidor/VelidorProcessor.h"

void VelidorEditor::notifyGroup()
{
    m_velidorProcessor.notifyChannelValuesChanged();
    m_velidorProcessor.refreshGroupEditors();
}

void VelidorEditor::startRenamingGroup (bool renaming)
{
    // Exactly one of the selector and the name entry sits in the selector's cell.
    const juce::ScopedLock lock (m_oglComponent.m_renderLock);

    if (renaming)
    {
        m_groupSelector.setVisible (false);
        m_mainGrid.setCellComponent (3, 2, &m_txtGroupName);
        m_txtGroupName.setText (m_velidorProcessor.getGroupName());
        m_txtGroupName.setVisible (true);
    }
    else
    {
        m_txtGroupName.setVisible (false);
        m_mainGrid.setCellComponent (3, 2, &m_groupSelector);
        VelidorProcessor::notifyGroupNamesChanged();
        m_groupSelector.setVisible (true);
    }
}

void VelidorEditor::controlValueChanged (TaJuceControl* control)
{
    bool notify = false;

    if (control == &m_btnBypassAll)
    {
        m_velidorProcessor.setGroupBypass (m_btnBypassAll.getValue() != 0.0f);
        notify = true;
    }
    else if (control == &m_groupSelector)
    {
        // Before the group changes: the editors of the group it leaves follow too.
        notify = true;
    }

    if (control == &m_btnRenameGroup)
        startRenamingGroup (m_btnRenameGroup.getValue() != 0.0f);

    // Only a finished edit notifies; one that changed nothing keeps the name as it is (the
    // entry may show it cut to its ten characters).
    if (control == &m_txtGroupName && m_txtGroupName.lastEditChangedText())
        m_velidorProcessor.renameGroup (m_txtGroupName.getText());

    for (auto* strip : m_channelStrips)
    {
        if (control == &strip->m_btnPolarity)
            notify = VelidorProcessor::setChannelPolarity (strip->getInfo()) || notify;
        else if (control == &strip->m_btnBypass)
            notify = VelidorProcessor::setChannelBypass (strip->getInfo()) || notify;
        else if (control == &strip->m_btnReference)
        {
            // Switching a radio off does nothing; the refresh shows the group's reference.
            if (strip->m_btnReference.getValue() != 0.0f)
                notify = VelidorProcessor::setGroupReference (strip->getInfo()) || notify;
        }
        else if (control == &strip->m_txtTrackName)
        {
            // A stereo strip shows the name cut to 12 characters: only an edit that changed the
            // text renames the track.
            if (strip->m_txtTrackName.lastEditChangedText())
                notify = VelidorProcessor::renameTrack (strip->getInfo()) || notify;
        }
        else
            continue;
        break;
    }

    if (notify)
        notifyGroup();

    TaJuceEditorBase::controlValueChanged (control);
}

void VelidorEditor::controlGestureStarted (TaJuceControl* control)
{
    TaJuceEditorBase::controlGestureStarted (control);
}

void VelidorEditor::controlGestureEnded (TaJuceControl* control)
{
    // A delay reaches its instance once, when the drag or the typed entry is finished.
    bool changed = false;
    for (auto* strip : m_channelStrips)
        if (control == &strip->m_dragDelay)
            changed = VelidorProcessor::setChannelDelay (strip->getInfo()) || changed;

    if (changed)
        notifyGroup();

    TaJuceEditorBase::controlGestureEnded (control);
}
