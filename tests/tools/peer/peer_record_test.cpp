// pelkan-peer --record against a line this test answers as Pelkan would: each command sent and
// each reply received, or missed, is one line in the format of Pelkan's own record.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/record_line.h"

namespace {

// Reads from the line up to and including the next LF.
std::string ReadLineFrom(int fd) {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
        if (::read(fd, &c, 1) != 1) break;
        line += c;
    }
    return line;
}

TEST(PeerRecordTest, EachCommandAndReplyIsARecordLine) {
    const std::string link =
        (std::filesystem::temp_directory_path() / ("pelkan-peer-record-" + std::to_string(getpid())))
            .string();
    const std::string command = std::string(PELKAN_PEER) + " --pty-link " + link +
                                " --record --timeout 300 CPU 'DEVN X\\001' READ";
    FILE* peer = ::popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char buffer[512];
    ASSERT_NE(std::fgets(buffer, sizeof buffer, peer), nullptr);
    ASSERT_EQ(std::string(buffer), "line ready: " + link + "\n");
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);

    EXPECT_EQ(ReadLineFrom(fd), "CPU\r\n");
    ASSERT_EQ(::write(fd, "FX\r\n", 4), 4);
    EXPECT_EQ(ReadLineFrom(fd), "DEVN X\\001\r\n");
    ASSERT_EQ(::write(fd, "OK\r\n", 4), 4);
    EXPECT_EQ(ReadLineFrom(fd), "READ\r\n");  // left unanswered

    std::vector<std::string> lines;
    while (std::fgets(buffer, sizeof buffer, peer)) lines.emplace_back(buffer);
    EXPECT_EQ(::pclose(peer) >> 8, 1);  // a command went unanswered
    ::close(fd);

    std::vector<std::string> events;
    for (const std::string& line : lines) {
        ASSERT_TRUE(StartsWithRecordStamp(line) && line.ends_with("\n") &&
                    !line.ends_with("\r\n"))
            << line;
        events.push_back(line.substr(kRecordStampLength, line.size() - kRecordStampLength - 1));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"command CPU", "reply FX", "command DEVN X\\\\001",
                                                "reply OK", "command READ",
                                                "failure no reply within 300 ms"}));
}

}  // namespace
