// The whole-program session: stand-in, pelkan.exe, virtual line, winctl.
#include "tests/e2e/pelkan_session.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {

// Each session gets its own directory under the output path, named after the test; it is removed
// and made again, so files from an earlier run never mix into this one. Pelkan runs as a copy
// there, beside the pelkan.ini written below and where the tests look for pelkan.log.
PelkanSession::PelkanSession(const std::string& name, int com,
                             const std::vector<std::string>& standinOptions,
                             const std::string& settings, const std::string& pelkanExe)
    : name_(name) {
    // A stand-in that ended must fail the test, not kill the test program on its next write.
    signal(SIGPIPE, SIG_IGN);
    const Paths& paths = Paths::Get();
    dir_ = paths.output + "/" + name;
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    const std::string exe = pelkanExe.empty() ? paths.winBuild + "/app/pelkan.exe" : pelkanExe;
    std::system(("cp '" + exe + "' '" + dir_ + "/pelkan.exe'").c_str());
    // Pelkan to the right of the stand-in, so that neither covers the other's grid. The port by
    // its name: Wine names a port linked to a pseudo-terminal nowhere Pelkan's list looks (not in
    // HARDWARE\DEVICEMAP\SERIALCOMM, not among the DOS devices), so the list does not offer it.
    std::ofstream(dir_ + "/pelkan.ini")
        << "[Form]\r\nLeft=1000\r\nTop=20\r\n[COM]\r\nPort=COM" << com << "\r\n"
        << settings;

    // The virtual line is made before pelkan.exe starts, so the port already exists when Pelkan
    // first looks for it.
    line_ = std::make_unique<vline::VirtualLine>(paths.prefix, com);

    std::vector<std::string> options{"--pos", "0,0", "--size", "980,640"};
    options.insert(options.end(), standinOptions.begin(), standinOptions.end());
    standin_ = std::make_unique<WineProgram>(paths.winBuild + "/tools/standin/standin.exe",
                                             options, true, dir_ + "/standin.log");
    // Lines other than "ready" are skipped; each read waits up to 20 s, and the loop ends on the
    // first time-out or end of output, which then throws.
    std::string ready;
    while (standin_->ReadLine(ready, std::chrono::seconds(20)) && ready != "ready") {
    }
    if (ready != "ready") throw std::runtime_error("the stand-in did not get ready");

    // No arguments here; only Restart passes any. Waiting for the window lets tests press buttons
    // straight away.
    pelkan_ = std::make_unique<WineProgram>(dir_ + "/pelkan.exe", std::vector<std::string>{},
                                            false, dir_ + "/pelkan-output.log");
    if (Winctl({"wait", kPelkanTitle, "20000"}) != 0)
        throw std::runtime_error("pelkan.exe did not show its window");
}

// The wait's result is ignored: after 10 s the new process starts anyway. Its output goes to a
// second log so the first run's is kept.
void PelkanSession::Restart(const std::vector<std::string>& args) {
    if (Winctl({"close", kPelkanTitle, "10000"}) != 0)
        throw std::runtime_error("pelkan.exe did not close");
    pelkan_->Wait(std::chrono::seconds(10));
    pelkan_ = std::make_unique<WineProgram>(dir_ + "/pelkan.exe", args, false,
                                            dir_ + "/pelkan-restarted.log");
    if (Winctl({"wait", kPelkanTitle, "20000"}) != 0)
        throw std::runtime_error("pelkan.exe did not show its window again");
}

PelkanSession::~PelkanSession() {
    ClosePelkan();
    if (standin_ && standin_->Running()) {
        try {
            standin_->WriteLine("quit");
        } catch (const std::exception&) {
        }
        standin_->Wait(std::chrono::seconds(5));
    }
    standin_.reset();
}

// The program is reset to null, so a second call, such as the destructor after a test's own
// ClosePelkan, does nothing.
void PelkanSession::ClosePelkan() {
    if (pelkan_ && pelkan_->Running()) {
        Winctl({"close", kPelkanTitle, "10000"});
        pelkan_->Wait(std::chrono::seconds(10));
    }
    pelkan_.reset();
}

bool PelkanSession::Press(const std::string& caption) {
    return Winctl({"click", kPelkanTitle, caption}) == 0;
}

// One line out and one line back; no answer within 10 s throws, naming the command.
std::string PelkanSession::Standin(const std::string& command) {
    standin_->WriteLine(command);
    std::string answer;
    if (!standin_->ReadLine(answer, std::chrono::seconds(10)))
        throw std::runtime_error("the stand-in did not answer " + command);
    return answer;
}

// Bytes are taken one at a time until the reply ends in CRLF, so a following reply stays on the
// line for the next call. On time-out, any partial reply is dropped and the result is empty.
std::string PelkanSession::ReadReply(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    std::string reply;
    while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        std::string got = line_->Receive(1, left);
        if (got.empty()) return {};
        reply += got;
    }
    return reply;
}

std::string PelkanSession::Exchange(const std::string& bytes, std::chrono::milliseconds timeout) {
    line_->Send(bytes);
    return ReadReply(timeout);
}

void PelkanSession::Screenshot(const std::string& what) {
    e2e::Screenshot(Paths::Get().output + "/" + name_ + "-" + what + ".png");
}

// The device is padded or cut to 6 characters. Ten current and then ten previous words follow as 4
// hex digits each, with missing words written as 0000. Example: (true, "X000", {0x0081}, {}) gives
// "FXX000  0081", then 76 zeros, then CRLF: 90 characters.
std::string ReadReply(bool fx, const std::string& firstDevice, const std::vector<uint16_t>& words,
                      const std::vector<uint16_t>& prev) {
    std::string reply = fx ? "FX" : "QR";
    reply += (firstDevice + "      ").substr(0, 6);
    char hex[8];
    for (size_t i = 0; i < 10; ++i) {
        std::snprintf(hex, sizeof hex, "%04X", i < words.size() ? words[i] : 0);
        reply += hex;
    }
    for (size_t i = 0; i < 10; ++i) {
        std::snprintf(hex, sizeof hex, "%04X", i < prev.size() ? prev[i] : 0);
        reply += hex;
    }
    return reply + "\r\n";
}

}  // namespace e2e
