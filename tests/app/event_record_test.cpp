// The record: its line format, the settings that turn it off or move it, the bounded queue, the
// file's rollover and a file that ends in a line cut off by a crash.
#include "app/event_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/app/test_files.h"

namespace {

const platform::LocalTime kNoon{2026, 3, 4, 12, 5, 6, 78};

platform::LocalTime FixedNoon() { return kNoon; }

RecordSettings At(const std::filesystem::path& file, uint64_t maxBytes = 1024 * 1024) {
    return {.enabled = true, .path = file.wstring(), .maxBytes = maxBytes};
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    if (from < text.size()) lines.push_back(text.substr(from) + "<no line end>");
    return lines;
}

TEST(RecordLineTest, EachEventHasItsWordAfterAMillisecondTimestamp) {
    struct Case {
        RecordEvent event;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {RecordEvent::reStart, "COM7.", "2026-03-04 12:05:06.078 start COM7.\r\n"},
        {RecordEvent::reStop, "", "2026-03-04 12:05:06.078 stop\r\n"},
        {RecordEvent::rePortOpened, "COM7", "2026-03-04 12:05:06.078 port-opened COM7\r\n"},
        {RecordEvent::reLineLost, "x", "2026-03-04 12:05:06.078 line-lost x\r\n"},
        {RecordEvent::reLineBack, "x", "2026-03-04 12:05:06.078 line-back x\r\n"},
        {RecordEvent::reCommand, "READ", "2026-03-04 12:05:06.078 command READ\r\n"},
        {RecordEvent::reReply, "CPU OK", "2026-03-04 12:05:06.078 reply CPU OK\r\n"},
        {RecordEvent::reSamplingStopped, "why",
         "2026-03-04 12:05:06.078 sampling-stopped why\r\n"},
        {RecordEvent::reSamplingResumed, "", "2026-03-04 12:05:06.078 sampling-resumed\r\n"},
        {RecordEvent::reFailure, "what", "2026-03-04 12:05:06.078 failure what\r\n"},
        {RecordEvent::reDropped, "3 lines", "2026-03-04 12:05:06.078 dropped 3 lines\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatRecordLine(kNoon, c.event, c.text), c.line);
    // Single digits are padded, so that the lines sort by their time as text.
    EXPECT_EQ(FormatRecordLine({2027, 1, 2, 3, 4, 5, 6}, RecordEvent::reStop, ""),
              "2027-01-02 03:04:05.006 stop\r\n");
}

TEST(RecordLineTest, AStampIsKnownByItsForm) {
    EXPECT_TRUE(StartsWithRecordStamp(FormatRecordLine(kNoon, RecordEvent::reStop, "")));
    for (const char* text : {"2026-03-04 12:05:06.07 stop", "2026-3-04 12:05:06.078 stop",
                             "2026-03-04T12:05:06.078 stop", "2026-03-04 12:05:06.078", ""})
        EXPECT_FALSE(StartsWithRecordStamp(text)) << text;
}

// A line's text can never end the line early or make a line of its own: what the remote party
// sends is shown byte for byte.
TEST(RecordLineTest, ControlBytesAndTheLineEndAreShownNotWritten) {
    EXPECT_EQ(VisibleBytes("READ\r\n"), "READ");
    EXPECT_EQ(VisibleBytes("RE\rAD\n\r\n"), "RE\\rAD\\n");
    EXPECT_EQ(VisibleBytes(std::string("A\0B\t\x7F\xE9\\", 7)), "A\\x00B\\t\\x7F\\xE9\\\\");
    EXPECT_EQ(VisibleText(L"ComPort Open Error\nCOM9 does not exist\r\n"),
              "ComPort Open Error\\nCOM9 does not exist");
    EXPECT_EQ(VisibleText(L"先頭変更"), "\xE5\x85\x88\xE9\xA0\xAD\xE5\xA4\x89\xE6\x9B\xB4");
}

TEST(RecordSettingsTest, KeysTurnItOffMoveItAndBoundIt) {
    TestFolder folder;
    const std::wstring ini = folder.File("pelkan.ini").wstring();
    const std::wstring beside = folder.File("pelkan.log").wstring();
    struct Case {
        const char* name;
        std::string file;
        bool on;
        std::wstring path;
        uint64_t maxBytes;
    };
    const std::string absolute = folder.File("elsewhere.txt").string();
    const Case cases[] = {
        {"no file", "", true, beside, 1024 * 1024},
        {"off", "[Log]\r\nEnabled=0\r\n", false, L"", 1024 * 1024},
        {"on", "[Log]\r\nEnabled=1\r\n", true, beside, 1024 * 1024},
        {"relative path", "[Log]\r\nPath=logs\\bridge.log\r\n", true,
         folder.File("logs\\bridge.log").wstring(), 1024 * 1024},
        {"absolute path", "[Log]\r\nPath=" + absolute + "\r\n", true,
         folder.File("elsewhere.txt").wstring(), 1024 * 1024},
        {"bound", "[Log]\r\nMaxKB=64\r\n", true, beside, 64 * 1024},
        {"bound too small", "[Log]\r\nMaxKB=0\r\n", true, beside, kMinRecordKB * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder.File("pelkan.ini"), c.file);
        const RecordSettings s = ReadRecordSettings(ini);
        EXPECT_EQ(s.enabled, c.on);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.maxBytes, c.maxBytes);
    }
}

TEST(RecordSettingsTest, TheOlderFileKeepsTheExtension) {
    EXPECT_EQ(OlderRecordPath(L"C:\\Pelkan\\pelkan.log"), L"C:\\Pelkan\\pelkan.old.log");
    EXPECT_EQ(OlderRecordPath(L"/var/x.y/record"), L"/var/x.y/record.old");
    EXPECT_EQ(OlderRecordPath(L"dir/.hidden"), L"dir/.hidden.old");
}

TEST(RecordQueueTest, AFullQueueDropsAndCountsWithoutWaiting) {
    RecordQueue queue(2);
    EXPECT_TRUE(queue.Push("a"));
    EXPECT_TRUE(queue.Push("b"));
    EXPECT_FALSE(queue.Push("c"));
    EXPECT_FALSE(queue.Push("d"));
    std::vector<std::string> lines;
    uint64_t dropped = 0;
    ASSERT_TRUE(queue.Take(lines, dropped));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dropped, 2u);
    // Taken lines make room again; the count told is not told twice.
    EXPECT_TRUE(queue.Push("e"));
    ASSERT_TRUE(queue.Take(lines, dropped));
    EXPECT_EQ(lines, (std::vector<std::string>{"e"}));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(queue.DroppedTotal(), 2u);
    queue.Close();
    EXPECT_FALSE(queue.Push("f"));
    EXPECT_FALSE(queue.Take(lines, dropped) && lines.empty() && dropped == 0);
}

TEST(EventRecordTest, LinesGoIntoTheFileInTheOrderNoted) {
    TestFolder folder;
    {
        EventRecord record(At(folder.File("pelkan.log")), FixedNoon);
        ASSERT_TRUE(record.On());
        record.Note(RecordEvent::reCommand, std::string("READ"));
        record.Note(RecordEvent::reReply, std::string("0000 0001\r\n"));
        record.Note(RecordEvent::reFailure, std::wstring(L"the port\nfailed"));
        record.WaitWritten();
        EXPECT_EQ(LinesOf(ReadFile(folder.File("pelkan.log"))),
                  (std::vector<std::string>{"2026-03-04 12:05:06.078 command READ",
                                            "2026-03-04 12:05:06.078 reply 0000 0001",
                                            "2026-03-04 12:05:06.078 failure the port\\nfailed"}));
        record.Note(RecordEvent::reStop);
    }
    // The record's end writes what was queued.
    EXPECT_EQ(LinesOf(ReadFile(folder.File("pelkan.log"))).back(), "2026-03-04 12:05:06.078 stop");
}

TEST(EventRecordTest, OffWritesNoFileAndStartsNoWriter) {
    TestFolder folder;
    RecordSettings off = At(folder.File("pelkan.log"));
    off.enabled = false;
    EventRecord record(off, FixedNoon);
    EXPECT_FALSE(record.On());
    record.Note(RecordEvent::reStart);
    record.WaitWritten();
    EXPECT_FALSE(std::filesystem::exists(folder.File("pelkan.log")));
}

// Lines are added to what an earlier run left; a run that ended in a crash or a power cut left
// its last line without its end, and that line must not swallow the first of this run.
TEST(EventRecordTest, ALineCutOffAtTheEndIsEndedBeforeTheNextIsAdded) {
    TestFolder folder;
    const struct {
        const char* name;
        std::string left;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {"2026-03-04 12:05:06.078 start"}},
        {"whole lines",
         "2026-03-03 09:00:00.000 stop\r\n",
         {"2026-03-03 09:00:00.000 stop", "2026-03-04 12:05:06.078 start"}},
        {"cut off",
         "2026-03-03 09:00:00.000 stop\r\n2026-03-03 09:00:01.500 comm",
         {"2026-03-03 09:00:00.000 stop", "2026-03-03 09:00:01.500 comm",
          "2026-03-04 12:05:06.078 start"}},
        {"cut between CR and LF",
         "2026-03-03 09:00:01.500 command READ\r",
         {"2026-03-03 09:00:01.500 command READ\r", "2026-03-04 12:05:06.078 start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder.File("pelkan.log"), c.left);
        {
            EventRecord record(At(folder.File("pelkan.log")), FixedNoon);
            record.Note(RecordEvent::reStart);
        }
        EXPECT_EQ(LinesOf(ReadFile(folder.File("pelkan.log"))), c.lines);
    }
}

TEST(EventRecordTest, RollingOverKeepsOneOlderFile) {
    TestFolder folder;
    const std::string line = FormatRecordLine(kNoon, RecordEvent::reCommand, "READ");
    // Room for three lines: the fourth starts a new file, the seventh another.
    EventRecord record(At(folder.File("pelkan.log"), 3 * line.size()), FixedNoon);
    WriteFile(folder.File("pelkan.old.log"), "a file kept from before\r\n");
    for (int i = 0; i < 3; ++i) record.Note(RecordEvent::reCommand, std::string("READ"));
    record.WaitWritten();
    EXPECT_EQ(ReadFile(folder.File("pelkan.log")), line + line + line);
    EXPECT_EQ(ReadFile(folder.File("pelkan.old.log")), "a file kept from before\r\n");
    record.Note(RecordEvent::reCommand, std::string("READ"));
    record.WaitWritten();
    EXPECT_EQ(ReadFile(folder.File("pelkan.log")), line);
    EXPECT_EQ(ReadFile(folder.File("pelkan.old.log")), line + line + line);
    // Two shorter lines still fit beside the first; the third rolls over, and the file before
    // goes.
    for (int i = 0; i < 3; ++i) record.Note(RecordEvent::reCommand, std::string("CPU"));
    record.WaitWritten();
    const std::string cpu = FormatRecordLine(kNoon, RecordEvent::reCommand, "CPU");
    EXPECT_EQ(ReadFile(folder.File("pelkan.log")), cpu);
    EXPECT_EQ(ReadFile(folder.File("pelkan.old.log")), line + cpu + cpu);
    EXPECT_EQ(record.DroppedLines(), 0u);
}

// A file left at its bound by an earlier run (a larger bound then) rolls over before this run's
// first line.
TEST(EventRecordTest, AFileFoundFullRollsOverBeforeTheFirstLine) {
    TestFolder folder;
    WriteFile(folder.File("pelkan.log"), std::string(5000, 'x') + "\r\n");
    {
        EventRecord record(At(folder.File("pelkan.log"), 4096), FixedNoon);
        record.Note(RecordEvent::reStart);
    }
    EXPECT_EQ(ReadFile(folder.File("pelkan.log")), "2026-03-04 12:05:06.078 start\r\n");
    EXPECT_EQ(ReadFile(folder.File("pelkan.old.log")).size(), 5002u);
}

// When the older file cannot be replaced (on Windows: a viewer holds it, or the record, open
// without sharing delete; here a folder of that name with a file in it), the record still keeps
// within its bound: the file is emptied and begins with a line that says why the lines before
// are gone, and the record's trouble says so for the window, once, until a replacement works.
TEST(EventRecordTest, AnOlderFileThatCannotBeReplacedKeepsTheRecordWithinItsBound) {
    TestFolder folder;
    const std::filesystem::path older = folder.File("pelkan.old.log");
    std::filesystem::create_directories(older);
    WriteFile(older / "held", "x");
    const uint64_t bound = 4096;
    EventRecord record(At(folder.File("pelkan.log"), bound), FixedNoon);
    EXPECT_EQ(record.Trouble(), L"");
    for (int i = 0; i < 400; ++i) {
        record.Note(RecordEvent::reCommand, std::string("READ"));
        if (i % 50 == 0) record.WaitWritten();
    }
    record.WaitWritten();
    const std::string text = ReadFile(folder.File("pelkan.log"));
    EXPECT_LE(text.size(), bound);
    const std::vector<std::string> lines = LinesOf(text);
    ASSERT_FALSE(lines.empty());
    const std::string notice =
        "2026-03-04 12:05:06.078 failure The older record file cannot be replaced: "
        "the record starts again, the lines before are lost (" +
        older.string() + ")";
    EXPECT_EQ(lines.front(), notice);
    // The notice heads the file and is not repeated with each write.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "2026-03-04 12:05:06.078 command READ") << i;
    EXPECT_EQ(record.Trouble(),
              L"The older record file cannot be replaced: the record starts "
              L"again, the lines before are lost (" +
                  older.wstring() + L")");
    EXPECT_EQ(record.DroppedLines(), 0u);

    // Once the older file can be replaced again, the record rolls over as before and the
    // trouble is over.
    std::filesystem::remove_all(older);
    for (int i = 0; i < 200; ++i) record.Note(RecordEvent::reCommand, std::string("CPU"));
    record.WaitWritten();
    EXPECT_EQ(record.Trouble(), L"");
    EXPECT_LE(ReadFile(folder.File("pelkan.log")).size(), bound);
    EXPECT_TRUE(std::filesystem::is_regular_file(older));
    EXPECT_LE(ReadFile(older).size(), bound);

    // Held again, with a burst that the writer takes in one go: the lines that do not fit beside
    // the notice go into the next file, never past the bound.
    std::filesystem::remove(older);
    std::filesystem::create_directories(older);
    WriteFile(older / "held", "x");
    for (int i = 0; i < 400; ++i) record.Note(RecordEvent::reCommand, std::string("READ"));
    record.WaitWritten();
    EXPECT_LE(ReadFile(folder.File("pelkan.log")).size(), bound);
    EXPECT_EQ(LinesOf(ReadFile(folder.File("pelkan.log"))).front(), notice);
    EXPECT_EQ(record.DroppedLines(), 0u);
}

// While the file cannot be written (here a folder stands in its place) the lines are lost, none
// waited for, and the first line that goes in again is preceded by how many were lost.
TEST(EventRecordTest, AFullQueueDropsLinesAndTheFileSaysHowMany) {
    TestFolder folder;
    // A folder where the file should be: nothing can be written until it is gone.
    std::filesystem::create_directories(folder.File("pelkan.log"));
    {
        EventRecord record(At(folder.File("pelkan.log")), FixedNoon, 4);
        for (int i = 0; i < 50; ++i) record.Note(RecordEvent::reCommand, std::string("READ"));
        record.WaitWritten();
        const uint64_t lost = record.DroppedLines();
        EXPECT_EQ(lost, 50u);  // each either found the queue full or the file not there
        std::filesystem::remove(folder.File("pelkan.log"));
        record.Note(RecordEvent::reCommand, std::string("CPU"));
        record.WaitWritten();
        EXPECT_EQ(LinesOf(ReadFile(folder.File("pelkan.log"))),
                  (std::vector<std::string>{"2026-03-04 12:05:06.078 dropped 50 lines not recorded",
                                            "2026-03-04 12:05:06.078 command CPU"}));
    }
}

}  // namespace
