// The record: a file a person reads afterwards to learn what the bridge did while nobody
// watched, one line per event that matters. Events are noted from any thread in a few
// microseconds (the line is made and queued); a writer thread of the record's own puts the lines
// into the file, so no command's reply waits on the disk.
// Its lines are made as record_line.h says.
//
// The file is bounded: a line that would take it past its size bound first renames it to the
// older file ("pelkan.old.log" beside "pelkan.log"), replacing the one kept before, and starts a
// new one. When the older file cannot be replaced the file is emptied instead: the record never
// exceeds its bound. The lines that gathered while the writer rested go in with one write that has
// reached the disk when it returns, so a crash or a power cut loses at most the lines being written
// and those still queued; a file found to end in a cut-off line gets the line ended before anything
// is added to it.
//
// The queue holds kRecordQueueLines. When it is full (the disk stalls) a line is dropped and
// counted, never waited for; the next line the writer puts in says how many were dropped.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/record_line.h"
#include "platform/record_file.h"

// What the settings file says about the record: section "Log", keys "Enabled" (0 turns it
// off), "Path" (the file; a relative path is taken from the settings file's folder) and "MaxKB"
// (the size bound in KiB, at least kMinRecordKB).
struct RecordSettings {
    bool enabled = true;
    std::wstring path;  // empty: the record is off
    uint64_t maxBytes = 1024 * 1024;
};
constexpr int32_t kDefaultRecordKB = 1024;
constexpr int32_t kMinRecordKB = 4;
RecordSettings ReadRecordSettings(const std::wstring& settingsPath);
// The file the older lines are kept in: "x.log" gives "x.old.log", "x" gives "x.old".
std::wstring OlderRecordPath(const std::wstring& path);

constexpr size_t kRecordQueueLines = 512;
// After the writer has put lines into the file it lets new ones gather for this long, so that a
// burst of commands wakes it once rather than twice a command: each wake of a thread costs the
// main thread a call into the system, which is what the replies are waiting behind. Lines still
// queued when the program crashes are lost with it; the file holds whole lines whatever happens.
constexpr uint32_t kRecordGatherMs = 50;

// The lines waiting for the writer: Push never waits; a line that finds the queue full (or
// closed) is counted as dropped. Thread-safe.
class RecordQueue {
  public:
    explicit RecordQueue(size_t capacity) : capacity_(capacity) {}
    bool Push(std::string line);
    // Waits until lines are queued or the queue is closed, then takes every queued line and the
    // count of lines dropped since the previous Take. False when closed with nothing left.
    bool Take(std::vector<std::string>& lines, uint64_t& dropped);
    void Close();
    bool Closed() const;
    uint64_t DroppedTotal() const;

  private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;  // mutex_
    uint64_t dropped_ = 0;           // mutex_: since the last Take
    uint64_t droppedTotal_ = 0;      // mutex_
    bool closed_ = false;            // mutex_
};

// Threads: Note runs on any thread; the writer thread, started by the constructor when the
// record is on, alone touches the file. The destructor closes the queue, and the writer puts
// in what is queued and ends; the destructor joins it.
class EventRecord {
  public:
    using Clock = std::function<platform::LocalTime()>;
    explicit EventRecord(RecordSettings settings, Clock clock = platform::LocalTimeNow,
                         size_t queueLines = kRecordQueueLines);
    ~EventRecord();
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

    bool On() const { return writer_.joinable(); }
    const std::wstring& Path() const { return settings_.path; }

    // The event at this moment. Serial bytes (commands, replies) and the program's own text.
    void Note(RecordEvent event, std::string_view bytes = {});
    void Note(RecordEvent event, const std::wstring& text);

    // Lines dropped so far for want of room in the queue or because the file could not be
    // written.
    uint64_t DroppedLines() const;
    // What keeps the record from working as it should, for the window; empty when nothing does.
    std::wstring Trouble() const;
    // Waits until every line noted so far is in the file (or dropped): for tests and the end of
    // a run.
    void WaitWritten();

  private:
    void Queue(std::string line);
    void WriteLines();
    // The lines that did not go into the file.
    uint64_t WriteBatch(const std::vector<std::string>& lines);
    // False when the bytes (whole lines) did not go into the file.
    bool Write(std::string_view bytes);
    // The file so far becomes the older file (or, when it cannot, is emptied).
    bool StartNewFile();
    void SetTrouble(const std::wstring& trouble);
    bool OpenFile();

    const RecordSettings settings_;
    const Clock clock_;
    RecordQueue queue_;
    platform::RecordFile file_;  // writer thread
    uint64_t unwritable_ = 0;    // writer thread: lines the file did not take
    mutable std::mutex doneMutex_;
    std::condition_variable done_;
    uint64_t noted_ = 0;     // doneMutex_
    uint64_t finished_ = 0;  // doneMutex_: written or dropped
    std::wstring trouble_;   // doneMutex_
    std::thread writer_;
};
