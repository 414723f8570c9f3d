// Table and data-set export into a temporary home's Desktop: exact bytes, row limits, decibel
// cells, names that would leave the Desktop, names and values that could break the text,
// writes that fail, the data-set file sequence, links in the file's place, and the threads
// that may not export.

#include "support/TaLogCapture.h"
#include "ta_juce_helpers/analysis/export/TaJuceDataSetExport.h"
#include "ta_juce_helpers/analysis/export/TaJuceExportPaths.h"
#include "ta_juce_helpers/analysis/export/TaJuceExportThread.h"
#include "ta_juce_helpers/analysis/export/TaJuceTableExport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace
{
/** A temporary home folder for one test (HOME points at it), removed afterwards. */
class TemporaryHome : public ::testing::Test
{
protected:
    // HOME is redirected into a fresh scratch folder, so every Desktop path the export resolves
    // lands below it. outside is a sibling folder used as a link target beyond the Desktop.
    // desktop is only a path here, because the tests expect writes to succeed without creating it
    // first.
    void SetUp() override
    {
        m_oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        // (In this test process's own scratch folder: tests of this file run side by side.)
        m_root = ta_test::makeScratchFolder ("ta_export_home");
        home = m_root.getChildFile ("home");
        outside = m_root.getChildFile ("outside");
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (outside.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        desktop = home.getChildFile ("Desktop");
    }

    // HOME is restored before the folder is removed, so later tests never see a home that no
    // longer exists.
    void TearDown() override
    {
        ::setenv ("HOME", m_oldHome.toRawUTF8(), 1);
        m_root.deleteRecursively();
    }

    /** Every file and folder below the temporary root (hidden ones too), as relative paths. */
    juce::String filesBelowRoot() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (m_root, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (m_root));
        // The listing is sorted so that a listing taken before an action and one taken after it
        // compare equal when nothing changed.
        names.sort (false);
        return names.joinIntoString (", ");
    }

    // A missing file loads nothing and gives an empty string, which the tests compare like any
    // other content.
    static juce::String bytesOf (const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return m.toString();
    }

    juce::File home, desktop, outside;

private:
    juce::String m_oldHome;
    juce::File m_root;
};

using TableExport = TemporaryHome;

// The columns hold 2 and 3 values, and the expected bytes show that rows stop at the shorter one.
void addAB (TaJuceTableExport& t)
{
    t.addColumn ("a", juce::Array<float> { 1.0f, 2.0f }, false);
    t.addColumn ("b", juce::Array<float> { 3.0f, 4.0f, 5.0f }, false);
}
}

TEST_F (TableExport, ExactBytesOfEveryLayout)
{
    struct Case { const char* what; std::function<void (TaJuceTableExport&)> columns; TaJuceTableExportFormat format; const char* bytes; };
    TaJuceTableExportFormat noLabels;
    noLabels.labels = false;
    TaJuceTableExportFormat byColumn;
    byColumn.sampleRows = false;
    TaJuceTableExportFormat byColumnWithOutputs = byColumn;
    byColumnWithOutputs.numOutputs = 1;
    byColumnWithOutputs.separator = ";";
    // Traced for the default format: a header with an empty corner cell followed by the names,
    // then one line per sample index, with every cell given four decimals and followed by the
    // separator. With numOutputs 1 and a line per column, the last value of each column goes on
    // its own line, so a gives a;1.0000; and then 2.0000;. Decibel cells hold 20 log10 of the
    // value, so 10 gives 20.0000 and 0 gives -10000000000.0000, while an output value is written
    // as it is (100.0000).
    const Case cases[] = {
        { "the example: two columns, default format", addAB, {}, ",a,b,\n0,1.0000,3.0000,\n1,2.0000,4.0000,\n" },
        { "without labels", addAB, noLabels, "1.0000,3.0000,\n2.0000,4.0000,\n" },
        { "a line per column", addAB, byColumn, ",0,1,\na,1.0000,2.0000,\nb,3.0000,4.0000,\n" },
        { "a line per column with an output", addAB, byColumnWithOutputs, ";0;1;\na;1.0000;\n2.0000;\nb;3.0000;\n4.0000;\n" },
        { "decibels with an output: the inputs in decibels, the output as it is",
          [] (TaJuceTableExport& t) { t.addColumn ("dB", juce::Array<float> { 1.0f, 10.0f, 100.0f }, true); },
          byColumnWithOutputs, ";0;1;2;\ndB;0.0000;20.0000;\n100.0000;\n" },
        { "decibels: 1, 10, 0", [] (TaJuceTableExport& t) { t.addColumn ("dB", juce::Array<float> { 1.0f, 10.0f, 0.0f }, true); },
          {}, ",dB,\n0,0.0000,\n1,20.0000,\n2,-10000000000.0000,\n" },
        { "complex columns", [] (TaJuceTableExport& t) { const ComplexType<double> z[] = { { 1.0, -2.0 }, { 0.5, 0.25 } }; t.addComplexColumns ("bin", z, 2, false); },
          {}, ",bin.Re,bin.Im,\n0,1.0000,-2.0000,\n1,0.5000,0.2500,\n" },
        { "columns of 3 and 10 values: 3 rows", [] (TaJuceTableExport& t) { float v[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }; t.addColumn ("x", v, 3, false); t.addColumn ("y", v, 10, false); },
          noLabels, "0.0000,0.0000,\n1.0000,1.0000,\n2.0000,2.0000,\n" },
        { "an empty column: no rows", [] (TaJuceTableExport& t) { t.addColumn ("e", nullptr, 0, false); t.addColumn ("f", juce::Array<float> { 1.0f }, false); },
          {}, ",e,f,\n" },
    };
    for (const auto& c : cases)
    {
        TaJuceTableExport t;
        c.columns (t);
        EXPECT_TRUE (t.write ("t", c.format)) << c.what;
        EXPECT_EQ (bytesOf (desktop.getChildFile ("t.csv")), juce::String (c.bytes)) << c.what;
        // Every write, whether it succeeds or not, leaves the table without columns; the second
        // write in the next test depends on this.
        EXPECT_EQ (t.getNumColumns(), 0) << c.what << ": a write consumes the table";
    }
}

// The 5000 values stop at 2050 rows, indices 0 to 2049; trimEnd drops the final newline so the
// count is the header plus the rows.
TEST_F (TableExport, LongColumnsStopAt2050RowsAndAnEmptyTableEmptiesTheFile)
{
    TaJuceTableExport t;
    juce::Array<float> many;
    for (int i = 0; i < 5000; ++i)
        many.add ((float) i);
    t.addColumn ("n", many, false);
    ASSERT_TRUE (t.write ("long", {}));
    const auto text = bytesOf (desktop.getChildFile ("long.csv"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 1 + 2050);
    EXPECT_TRUE (text.endsWith ("\n2049,2049.0000,\n"));

    // A second write without columns replaces the content with nothing.
    EXPECT_TRUE (t.write ("long", {}));
    // The first write consumed the column, so this write has nothing to write and truncates the
    // existing file to zero bytes.
    EXPECT_TRUE (desktop.getChildFile ("long.csv").existsAsFile());
    EXPECT_EQ (desktop.getChildFile ("long.csv").getSize(), 0);
}

// Each data set goes to the next name in the order train, test, validate, then the bare .dat,
// whatever name is passed. The header holds columns, inputs and outputs, so two columns cut to 2
// rows with one output give 2 1 1, followed by a line of one input and a line of one output for
// each column.
TEST_F (TableExport, DataSetFilesInTurnThenNothing)
{
    TaJuceDataSetExport d;
    const char* expected[] = { "train.dat", "test.dat", "validate.dat", ".dat" };
    for (int i = 0; i < 4; ++i)
    {
        addAB (d);
        EXPECT_TRUE (d.writeDataSet ("ignored", 1)) << i;
        EXPECT_EQ (bytesOf (desktop.getChildFile (expected[i])), "2 1 1\n1.0000 \n2.0000 \n3.0000 \n4.0000 \n") << expected[i];
    }
    const auto before = filesBelowRoot();
    addAB (d);
    // The fifth call has no file to write to: it returns false and creates nothing, yet it still
    // consumes the columns, and the counter has counted all five calls.
    EXPECT_FALSE (d.writeDataSet ("ignored", 1)) << "the fifth data set has no path";
    EXPECT_EQ (filesBelowRoot(), before) << "and touches nothing";
    EXPECT_EQ (d.getNumColumns(), 0);
    EXPECT_EQ (d.getFileCounter(), 5);

    // Two outputs: the counts and the lines agree.
    TaJuceDataSetExport two;
    // One column of 3 values with 2 outputs leaves 1 input, so the header is 1 1 2, then the input
    // line, then both outputs on one line.
    two.addColumn ("x", juce::Array<float> { 1, 2, 3 }, false);
    ASSERT_TRUE (two.writeDataSet ("x", 2));
    EXPECT_EQ (bytesOf (desktop.getChildFile ("train.dat")), "1 1 2\n1.0000 \n2.0000 3.0000 \n");
}

TEST_F (TableExport, NamesThatWouldLeaveTheDesktopAreRefusedWithNothingWritten)
{
    // Empty and dot names, names with separators, absolute paths and names made only of characters
    // a file name cannot hold are all refused. The same characters inside a longer name are
    // dropped instead, as the check of legal names below shows.
    const juce::String names[] = { "", ".", "..", "../escape", "a/b", "/tmp/abs", "..\\up", "a\\b",
                                   juce::String ("x") + juce::String::charToString (0x2215) + "y/z", ":", "\"" };
    for (const auto& name : names)
    {
        const auto before = filesBelowRoot();
        const tatest::LogCapture log;
        TaJuceTableExport t;
        addAB (t);
        EXPECT_FALSE (t.write (name, {})) << "\"" << name << "\"";
        // A refusal happens before anything is created, not even the Desktop folder; it logs
        // exactly one problem and still consumes the columns.
        EXPECT_EQ (filesBelowRoot(), before) << "\"" << name << "\": nothing is written";
        EXPECT_EQ (log.problems().size(), 1) << "\"" << name << "\"";
        EXPECT_EQ (t.getNumColumns(), 0);
    }

    // Names that stay in the Desktop are made legal file names.
    TaJuceTableExport t;
    addAB (t);
    // Illegal characters are dropped rather than replaced: removing the colon and the question
    // mark leaves my table.csv.
    ASSERT_TRUE (t.write ("my: table?", {}));
    EXPECT_TRUE (desktop.getChildFile ("my table.csv").existsAsFile());
    // Only an exact . or .. is refused, so three dots form an ordinary name.
    EXPECT_EQ (TaJuceExportPaths::desktopFileFor ("...", ".csv"), desktop.getChildFile ("....csv"));
}

TEST_F (TableExport, NamesAndValuesCannotBreakTheText)
{
    TaJuceTableExport t;
    // The separator inside a name becomes an underscore, CR and LF each become a space, and
    // printf-style sequences are written literally. 1e30f is printed with all its digits, -0 keeps
    // its sign, and infinity and NaN print as inf and nan. In decibels 3.4e38 gives 20 log10 of
    // itself, 770.6296, while a negative value gets the same floor as zero.
    t.addColumn ("a,b", juce::Array<float> { 1e30f, -0.0f }, false);
    t.addColumn ("line\r\nbreak %s %n", juce::Array<float> { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() }, false);
    t.addColumn ("huge", juce::Array<float> { 3.4e38f, -3.4e38f }, true);
    ASSERT_TRUE (t.write ("safe", {}));
    const auto text = bytesOf (desktop.getChildFile ("safe.csv"));
    EXPECT_EQ (text,
               ",a_b,line  break %s %n,huge,\n"
               "0,1000000015047466219876688855040.0000,inf,770.6296,\n"
               "1,-0.0000,nan,-10000000000.0000,\n");
}

// A plain file at the Desktop path makes every write fail. Even an empty table, which would only
// truncate, must fail, log one error with the fixed prefix, consume its columns and leave the
// blocking file's bytes unchanged.
TEST_F (TableExport, AWriteThatFailsReturnsFalseLogsAnErrorAndConsumesTheColumns)
{
    // A file where the Desktop folder should be: no file can be made in it.
    ASSERT_TRUE (desktop.replaceWithText ("in the way"));

    struct Case { const char* what; std::function<void (TaJuceTableExport&)> columns; };
    const Case cases[] = {
        { "a table", addAB },
        { "an empty table", [] (TaJuceTableExport&) {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const tatest::LogCapture log;
        TaJuceTableExport t;
        c.columns (t);
        EXPECT_FALSE (t.write ("t", {}));
        ASSERT_EQ (log.problems().size(), 1) << log.all();
        EXPECT_TRUE (log.problems()[0].startsWith ("ERROR: table export: cannot write ")) << log.all();
        EXPECT_EQ (t.getNumColumns(), 0);
        EXPECT_EQ (bytesOf (desktop), "in the way");
    }
}

TEST_F (TableExport, TheDesktopFromUserDirsAndLinksInTheFilesPlace)
{
    // ~/.config/user-dirs.dirs names another Desktop.
    const auto other = home.getChildFile ("Schreibtisch");
    ASSERT_TRUE (other.createDirectory());
    // File::create also makes the missing .config folder.
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").create());
    // $HOME in the value is expanded to the redirected home, so the export goes to Schreibtisch
    // and the default Desktop gets nothing.
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    TaJuceTableExport t;
    addAB (t);
    ASSERT_TRUE (t.write ("t", {}));
    EXPECT_TRUE (other.getChildFile ("t.csv").existsAsFile());
    EXPECT_FALSE (desktop.getChildFile ("t.csv").exists());

    // A link in the file's place that points outside: the link is replaced, nothing outside is
    // created or written.
    const auto target = outside.getChildFile ("victim.txt");
    // A dangling link stands in the place of link.csv, aimed at a file outside that does not
    // exist; the write must replace the link with a regular file rather than follow it and create
    // the target.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), other.getChildFile ("link.csv").getFullPathName().toRawUTF8()), 0);
    // The previous write consumed the columns, so they are added again.
    addAB (t);
    ASSERT_TRUE (t.write ("link", {}));
    EXPECT_FALSE (target.exists()) << "the dangling link's target stays absent";
    EXPECT_FALSE (other.getChildFile ("link.csv").isSymbolicLink());
    EXPECT_EQ (bytesOf (other.getChildFile ("link.csv")), ",a,b,\n0,1.0000,3.0000,\n1,2.0000,4.0000,\n");
}

TEST_F (TableExport, ExportIsRefusedOnARealTimeThread)
{
    // An ordinary thread may export.
    EXPECT_TRUE (TaJuceExportThread::isAllowed()) << "the test's own thread";

    bool allowedThere = true, wrote = true;
    int setResult = -1;
    std::thread audio ([&]
    {
        sched_param param {};
        // The thread uses SCHED_FIFO at its lowest priority, and isAllowed is expected to refuse a
        // thread scheduled this way.
        param.sched_priority = sched_get_priority_min (SCHED_FIFO);
        setResult = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);
        // Where the system refuses real-time scheduling, the thread returns at once and the test
        // is skipped after the join.
        if (setResult != 0)
            return;
        allowedThere = TaJuceExportThread::isAllowed();
#if ! JUCE_DEBUG
        // Only builds without JUCE_DEBUG try the write from this thread; it must return false,
        // write no file and keep both columns.
        const tatest::LogCapture log;
        TaJuceTableExport t;
        addAB (t);
        wrote = t.write ("rt", {});
        EXPECT_EQ (t.getNumColumns(), 2) << "the columns stay for a write from another thread";
#endif
    });
    audio.join();
    // The skip is decided here, after the join, because GTEST_SKIP inside the lambda would only
    // return from the lambda.
    if (setResult != 0)
        GTEST_SKIP() << "this machine does not allow real-time threads (" << setResult << ")";

    EXPECT_FALSE (allowedThere);
#if ! JUCE_DEBUG
    EXPECT_FALSE (wrote);
    EXPECT_FALSE (desktop.getChildFile ("rt.csv").exists());
#endif
}
