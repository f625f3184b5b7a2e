// pelkan-peer: the remote party's side of Pelkan's serial line. Sends commands, prints each reply
// and decodes READ replies into device states and STAT replies into words.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/record_line.h"
#include "tools/peer/stat_reply.h"
#include "tools/peer/peer_line.h"
#include "tools/peer/read_reply.h"

namespace {

// Printed alone for --help and after every usage error, where exit status 2 follows.
const char kUsage[] =
    "usage: pelkan-peer (--device DEV | --pty-link PATH) [options] [COMMAND ...]\n"
    "  --device DEV     the serial device: a port (COM3) or, on Linux, a path (/dev/ttyUSB0,\n"
    "                   /dev/serial/by-id/...); COMn opens /dev/ttyS<n-1> on Linux\n"
    "  --pty-link PATH  make a pseudo-terminal and link PATH to its far end (Linux), for a\n"
    "                   program under Wine: PATH is then WINEPREFIX/dosdevices/comN\n"
    "  --baud N         9600 unless given\n"
    "  --timeout MS     how long to wait for each reply, 3000 unless given\n"
    "  --raw            print replies only, without decoding READ and STAT\n"
    "  --record         print a record instead: one line for each command sent and each reply\n"
    "                   received (or missed), with the time to the millisecond, in the format\n"
    "                   of Pelkan's own record\n"
    "Each COMMAND is sent as one line ending in CR LF and its reply is printed. A COMMAND of the\n"
    "form @sleep=MS waits MS milliseconds and sends nothing.\n"
    "Without COMMANDs, lines typed on standard input are sent one by one.\n"
    "Exit status: 0 when every command was answered, 1 when one was not, 2 on bad usage.\n";

// Shows CR and LF as the two-character escapes \r and \n so a reply and its line ending print on
// one line, e.g. "OK\r\n" prints as OK\r\n; every other byte passes unchanged.
std::string Visible(const std::string& reply) {
    std::string out;
    for (char c : reply) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Set by whichever of --raw and --record comes last on the command line; Decoded when neither is
// given.
enum class Output { Decoded, Raw, Record };

// The remote party's side of the record: the line as Pelkan's record has it, ended as standard
// output ends its lines.
void PrintRecordLine(RecordEvent event, const std::string& visibleText) {
    std::string line = FormatRecordLine(platform::LocalTimeNow(), event, visibleText);
    // Drops the formatted line's own last two characters, its ending, so that printf's single
    // newline ends it instead.
    line.erase(line.size() - 2);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Sends one command and records it and its reply, each stamped when it left or arrived; false
// when no reply came.
bool RecordCommand(peer::PeerLine& line, const std::string& command, int timeoutMs) {
    // The command is stamped before it is written, so its time is when it left and always precedes
    // its reply's time.
    PrintRecordLine(RecordEvent::reCommand, VisibleBytes(command));
    if (!line.Write(command + "\r\n")) {
        PrintRecordLine(RecordEvent::reFailure, "the line is gone");
        return false;
    }
    std::string reply;
    if (!line.ReadLine(reply, timeoutMs)) {
        PrintRecordLine(RecordEvent::reFailure,
                        "no reply within " + std::to_string(timeoutMs) + " ms");
        return false;
    }
    PrintRecordLine(RecordEvent::reReply, VisibleBytes(reply));
    return true;
}

// Sends one command and prints its reply; false when none came.
bool RunCommand(peer::PeerLine& line, const std::string& command, int timeoutMs, Output output) {
    // A command starting "@sleep=" only waits: "@sleep=500" waits 500 ms, while a non-numeric rest
    // makes atoi give 0 and no wait; it counts as answered.
    if (command.rfind("@sleep=", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(command.c_str() + 7)));
        return true;
    }
    // In record mode the whole exchange goes through RecordCommand, so none of the plain "> < !"
    // lines below are printed.
    if (output == Output::Record) return RecordCommand(line, command, timeoutMs);
    const bool raw = output == Output::Raw;
    std::printf("> %s\n", command.c_str());
    std::fflush(stdout);
    if (!line.Write(command + "\r\n")) {
        std::printf("! the line is gone\n");
        return false;
    }
    std::string reply;
    if (!line.ReadLine(reply, timeoutMs)) {
        std::printf("! no reply within %d ms\n", timeoutMs);
        return false;
    }
    std::printf("< %s\n", Visible(reply).c_str());
    // READ is tried before STAT; a reply that neither parser accepts is printed only as its "<"
    // line.
    if (!raw) {
        if (auto read = peer::ParseReadReply(reply))
            std::printf("%s", peer::FormatDeviceTable(*read).c_str());
        else if (auto stat = peer::ParseStatReply(reply))
            std::printf("%s", peer::FormatStatReply(*stat).c_str());
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device, ptyLink;
    int baud = 9600, timeoutMs = 3000;
    Output output = Output::Decoded;
    std::vector<std::string> commands;
    // Options and commands may be mixed in any order; every argument not starting with "--" (other
    // than -h) becomes a command, kept in the order given.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as this option's value; a trailing option with no value exits
        // with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--device")
            device = value();
        else if (arg == "--pty-link")
            ptyLink = value();
        else if (arg == "--baud")
            baud = std::atoi(value().c_str());
        else if (arg == "--timeout")
            timeoutMs = std::atoi(value().c_str());
        else if (arg == "--raw")
            output = Output::Raw;
        else if (arg == "--record")
            output = Output::Record;
        else if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else
            commands.push_back(arg);
    }
    // Exactly one of --device and --pty-link is required, since the two emptiness tests are equal
    // when both or neither are given; a non-numeric baud or timeout reads as 0 and fails here too.
    if (device.empty() == ptyLink.empty() || baud <= 0 || timeoutMs <= 0) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }

    std::unique_ptr<peer::PeerLine> line;
    try {
        // A line that cannot be opened is reported from its exception and ends the run with status
        // 1, not the usage status 2.
        line = std::make_unique<peer::PeerLine>(device, ptyLink, baud);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelkan-peer: %s\n", e.what());
        return 1;
    }
    // The link path is announced once the line exists, so whoever watches standard output knows it
    // can open PATH.
    if (!ptyLink.empty()) {
        std::printf("line ready: %s\n", ptyLink.c_str());
        std::fflush(stdout);
    }

    bool allAnswered = true;
    if (!commands.empty()) {
        for (const std::string& command : commands)
            allAnswered = RunCommand(*line, command, timeoutMs, output) && allAnswered;
    } else {
        std::string command;
        while (std::getline(std::cin, command)) {
            // A line typed with a CR LF ending loses its CR here, so the command is not sent with
            // a doubled CR.
            if (!command.empty() && command.back() == '\r') command.pop_back();
            allAnswered = RunCommand(*line, command, timeoutMs, output) && allAnswered;
        }
    }
    return allAnswered ? 0 : 1;
}
