// The real desktop's screen copy, under Wine: a window painted with one colour per row is
// copied back exactly, row for row, whether the rectangle is one band or several, and whatever
// size the previous copy had. The window copy of a window of this program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/desktop.h"
#include "platform/unique_handle.h"

namespace {

constexpr int kLeft = 60, kTop = 80, kWidth = 640, kHeight = 420;

// Row y of the pattern window: a colour no other row of the window has.
ui::Color RowColour(int y) {
    return {static_cast<uint8_t>(y & 0xFF), static_cast<uint8_t>(40 + (y >> 8) * 100), 0x5A};
}

void DrawPattern(HDC dc) {
    for (int y = 0; y < kHeight; ++y) {
        const ui::Color c = RowColour(y);
        platform::UniqueGdiObject brush(CreateSolidBrush(RGB(c.red, c.green, c.blue)));
        RECT row{0, y, kWidth, y + 1};
        FillRect(dc, &row, static_cast<HBRUSH>(brush.get()));
    }
}

// Draws the pattern on the screen and, as a well-behaved control does, into a DC it is given.
LRESULT CALLBACK PatternProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PRINTCLIENT) {
        DrawPattern(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    if (msg != WM_PAINT) return DefWindowProcW(wnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    DrawPattern(dc);
    EndPaint(wnd, &ps);
    return 0;
}

// Paints itself grey on the screen and draws nothing into a DC it is given.
LRESULT CALLBACK CoverProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PRINT || msg == WM_PRINTCLIENT) return 0;
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

class DesktopCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PatternProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PelkanCapturePattern";
        RegisterClassW(&wc);
        wnd_.reset(CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                                   kLeft, kTop, kWidth, kHeight, nullptr, nullptr,
                                   wc.hInstance, nullptr));
        ASSERT_TRUE(wnd_);
        UpdateWindow(wnd_.get());
        // Let the window reach the screen.
        for (int i = 0; i < 50; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    }

    // Every row of a copy taken at screen row y must carry its own row colour, at its first,
    // middle and last pixel; returns the first row that does not.
    static int FirstWrongRow(const ui::Bitmap& shot, int y) {
        for (int row = 0; row < shot.Height(); ++row) {
            const ui::Color want = RowColour(y - kTop + row);
            for (int col : {0, shot.Width() / 2, shot.Width() - 1})
                if (!(shot.Pixel(col, row) == want)) return row;
        }
        return -1;
    }

    platform::UniqueWindow wnd_;
};

TEST_F(DesktopCaptureTest, CopiesEveryRowInPlaceWhateverTheSizeAndTheSizeBefore) {
    struct Case {
        int x, y, width, height;
    };
    // Several bands (the whole window), one small band, then several bands again, then the
    // same size as before at another place.
    const Case cases[] = {
        {kLeft, kTop, kWidth, kHeight},
        {kLeft + 150, kTop + 250, 100, 50},
        {kLeft + 10, kTop + 3, 600, 400},
        {kLeft + 30, kTop + 17, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at +" +
                     std::to_string(c.x - kLeft) + ",+" + std::to_string(c.y - kTop));
        ui::Bitmap shot(c.width, c.height);
        ASSERT_TRUE(SystemDesktop().CaptureScreen(c.x, c.y, shot));
        EXPECT_EQ(FirstWrongRow(shot, c.y), -1);
    }
}

// The window copy within this program: the pattern window's own rows also where another window
// lies over it on the screen; a window that draws nothing into its copy gives black, not what the
// copy before held.
TEST_F(DesktopCaptureTest, AWindowCopyHoldsTheWindowsOwnPixelsUnderAnotherWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CoverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"PelkanCaptureCover";
    RegisterClassW(&wc);
    platform::UniqueWindow cover(CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"",
                                                 WS_POPUP | WS_VISIBLE, kLeft, kTop + 200, kWidth,
                                                 kHeight, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_TRUE(cover);
    for (int i = 0; i < 30; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    ui::Bitmap screen(kWidth, kHeight);
    ASSERT_TRUE(SystemDesktop().CaptureScreen(kLeft, kTop, screen));
    EXPECT_EQ(FirstWrongRow(screen, kTop), 200);  // the cover is on the screen there

    ui::Bitmap copy(kWidth, kHeight);
    ASSERT_TRUE(SystemDesktop().CaptureWindow(reinterpret_cast<Wnd>(wnd_.get()), copy));
    EXPECT_EQ(FirstWrongRow(copy, kTop), -1);

    // Of the same size as the copy before, which therefore lands where that one did.
    ui::Bitmap blank(kWidth, kHeight);
    ASSERT_TRUE(SystemDesktop().CaptureWindow(reinterpret_cast<Wnd>(cover.get()), blank));
    for (int y : {0, kHeight / 2, kHeight - 1})
        for (int x : {0, kWidth / 2, kWidth - 1}) EXPECT_EQ(blank.Pixel(x, y), ui::Color{});
}

TEST_F(DesktopCaptureTest, AnEmptyBitmapCopiesNothing) {
    ui::Bitmap empty;
    EXPECT_FALSE(SystemDesktop().CaptureScreen(kLeft, kTop, empty));
}

}  // namespace

namespace {

// The unlocked session of the test run shows this program's desktop, and the time since its last
// input is known: otherwise every tick would stop as if the screen were locked.
TEST(DesktopSessionTest, AnUnlockedSessionShowsTheDesktopAndTellsItsLastInput) {
    EXPECT_TRUE(SystemDesktop().SessionShowsDesktop());
    EXPECT_TRUE(SystemDesktop().MillisecondsSinceLastInput().has_value());
}

}  // namespace
