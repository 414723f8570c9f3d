#include "CheckChildren.h"

#include "CheckHelpers.h"

namespace tahost
{

namespace
{
/** The part of the file past `from` bytes. */
juce::String readFrom (const juce::File& file, juce::int64 from)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! in.setPosition (from))
        return {};
    return in.readEntireStreamAsString();
}
} // namespace

void runChildrenOneAfterAnother (CheckContext& ctx, const std::vector<ChildCase>& children, const ChildBounds& bounds,
                                 const std::function<void (size_t, const EndedChild&)>& judge)
{
    // A limit below what the children may take within their own bounds would fail the check
    // on a busy machine though each child kept its bounds: it fails here, at once, instead.
    const auto worstMs = (long long) children.size() * (bounds.startLimitMs + bounds.endBoundMs) + bounds.checksOwnMs;
    if (const auto tooShort = tatest::processend::checkTimeLimit (worstMs, "the check's children one after another and the check itself");
        ! tooShort.empty())
        return ctx.fail (tooShort);

    // The children open windows; without a display they could not.
    if (openDisplay (ctx) == nullptr)
        return;

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto plugin = ctx.host.getFile().getFullPathName().toStdString();
    const auto format = ctx.isVst3() ? "vst3" : "vst";
    const auto logFile = getLogFile();

    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& child = children[i];
        const auto logBefore = logFile.getSize();
        std::vector<EndedChild> copies ((size_t) std::max (1, child.copies));
        std::vector<tatest::ProcessEndRun*> started;

        std::vector<std::string> args { program, "--plugin", plugin, "--format", format };
        args.insert (args.end(), child.args.begin(), child.args.end());
        for (auto& ended : copies)
        {
            ended.run.name = child.name;
            ended.startedAt = tatest::processend::steadyMs();
            if (tatest::processend::start (ended.run, args, {}))
                started.push_back (&ended.run);
            else
                ctx.fail (juce::String (child.name) + ": the child did not start");
        }
        tatest::processend::watch (started, bounds.endBoundMs, copies.front().startedAt + bounds.startLimitMs);

        const auto log = readFrom (logFile, logBefore);
        for (auto& ended : copies)
        {
            if (ended.run.pid < 0)
                continue;   // never started
            ended.log = log;
            judge (i, ended);
        }
    }
}

} // namespace tahost
