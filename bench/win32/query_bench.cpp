// The query in quwei.exe's windows under Wine, against the floor that the edit controls set.
// The application runs here over the Win32 toolkit; for each input size, in alternating runs:
//   query: the input box holds the text, the results box is empty; time a click on 查询 (BM_CLICK,
//          handled synchronously) until the results box holds the result;
//   floor: the same starting state; time WM_SETTEXT of the same result into the results box and
//          of the empty text into the input box, which is all the query writes.
// It prints the medians, their ratio and the median of the ratios of the pairs of runs.
// Also timed alone: what the query does besides those two writes (read the input box and convert
// it from UTF-16, compose).
// With --paint both are timed once more including the repaint of the two boxes; with --startup EXE
// it also times starting EXE until its main window is shown. QUWEI_BENCH_TRACE prints each run.
// With --one-line the same result also goes, as one long line, into a plain edit control of the
// results box's style, size, font and word-break procedure, in a window of its own: the box as
// it was before it filled its own lines, which Wine lays out in time that grows with the square
// of the length. It is timed to the text and to painted, against the query to painted.
// Sizes: --kib N (N KiB of input, N * 512 characters) or --chars N (N characters).
//   query_bench.exe [--runs N] [--kib 16 --kib 64] [--chars 20000] [--paint] [--one-line]
//                   [--startup path\to\quwei.exe]
#include "ui/win32/win32_toolkit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/os_host.h"
#include "encoding/codepage.h"
#include "lookup/query.h"
#include "ui/application.h"
#include "ui/win32/soft_breaks.h"
#include "win32/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using quwei::ui::win32::ToHwnd;

// The windows hold UTF-16; texts go in and come out as the program's own conversion makes them.
std::wstring Wide(std::string_view gbk) {
  const std::u16string wide = quwei::encoding::Utf16FromGbk(gbk);
  return std::wstring(wide.begin(), wide.end());
}

std::string GbkTextOf(HWND window) {
  std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  wide.resize(
      static_cast<std::size_t>(GetWindowTextW(window, wide.data(), static_cast<int>(wide.size()))));
  return quwei::encoding::GbkFromUtf16(std::u16string(wide.begin(), wide.end()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// `bytes` of GBK text: the characters of the code table in turn, as pasted text would be.
std::string ChineseText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  for (int zone = 16; text.size() < bytes; zone = zone == 87 ? 16 : zone + 1) {
    for (int pos = 1; pos <= 94 && text.size() < bytes; ++pos) {
      if (zone == 55 && pos >= 90) continue;  // no characters there
      text += static_cast<char>(0xA0 + zone);
      text += static_cast<char>(0xA0 + pos);
    }
  }
  return text;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void StartupTimes(const char* exe, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string commandLine = std::string("\"") + exe + "\"";
    const auto t0 = Clock::now();
    if (!CreateProcessA(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      std::printf("cannot start %s\n", exe);
      return;
    }
    HWND shown = nullptr;
    WaitFor(
        [&] {
          shown = FindWindowW(L"QuweiWindow", L"MorvaneVer1.0");
          DWORD pid = 0;
          if (shown) GetWindowThreadProcessId(shown, &pid);
          return shown && pid == pi.dwProcessId && IsWindowVisible(shown);
        },
        std::chrono::seconds(30));
    const auto t1 = Clock::now();
    times.push_back(Ms(t1 - t0));
    PostMessageA(shown, WM_CLOSE, 0, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(exe, GetFileExInfoStandard, &data);
  std::printf(
      "start-up to the shown main window: median %.0f ms over %d runs (min %.0f, max %.0f)\n",
      Median(times), runs, *std::min_element(times.begin(), times.end()),
      *std::max_element(times.begin(), times.end()));
  std::printf("quwei.exe: %lu bytes\n", static_cast<unsigned long>(data.nFileSizeLow));
}

// The result as one long line in a plain edit control like the results box, in a window of its
// own over the main window: WM_SETTEXT, then the repaint.
void OneLine(const std::function<void(const std::function<void()>&)>& onUi, HWND results,
             const std::wstring& wideResult, int runs, std::size_t chars, double queryPainted) {
  HWND window = nullptr, box = nullptr;
  onUi([&] {
    RECT r;
    GetWindowRect(results, &r);
    window =
        CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    const auto style = static_cast<DWORD>(GetWindowLongW(results, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(results, GWL_EXSTYLE));
    box = CreateWindowExW(exStyle, L"EDIT", L"", style, 0, 0, r.right - r.left, r.bottom - r.top,
                          window, nullptr, nullptr, nullptr);
    SendMessageW(box, WM_SETFONT, SendMessageW(results, WM_GETFONT, 0, 0), FALSE);
    SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    SendMessageW(box, EM_SETWORDBREAKPROC, 0, SendMessageW(results, EM_GETWORDBREAKPROC, 0, 0));
  });
  std::vector<double> textMs, paintedMs;
  for (int r = 0; r < runs; ++r) {
    onUi([&] {
      SetWindowTextW(box, L"");
      UpdateWindow(box);
      const auto t0 = Clock::now();
      SetWindowTextW(box, wideResult.c_str());
      const auto t1 = Clock::now();
      UpdateWindow(box);
      textMs.push_back(Ms(t1 - t0));
      paintedMs.push_back(Ms(Clock::now() - t0));
      if (getenv("QUWEI_BENCH_TRACE"))
        std::printf("  one line %.1f ms (%.1f ms to the text)\n", paintedMs.back(), textMs.back());
    });
  }
  onUi([&] { DestroyWindow(window); });
  const double painted = Median(paintedMs);
  std::printf(
      "%6zu chars one line: %.2f ms to the text, %.2f ms to painted; "
      "one line / query to painted: %.1f\n",
      chars, Median(textMs), painted, painted / queryPainted);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // a pipe under Wine would hold the lines back
  int runs = 11;
  const char* startup = nullptr;
  bool withPaint = false;
  bool oneLine = false;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--kib") && i + 1 < argc)
      sizes.push_back(1024 * std::strtoul(argv[++i], nullptr, 10));
    if (!std::strcmp(argv[i], "--chars") && i + 1 < argc)
      sizes.push_back(2 * std::strtoul(argv[++i], nullptr, 10));
    if (!std::strcmp(argv[i], "--paint")) withPaint = true;
    if (!std::strcmp(argv[i], "--one-line")) oneLine = true;
    if (!std::strcmp(argv[i], "--startup") && i + 1 < argc) startup = argv[++i];
  }

  const quwei::win32test::UiThread uiThread;
  auto onUi = [&uiThread](const std::function<void()>& fn) { uiThread.Run(fn); };

  if (sizes.empty()) sizes = {16 * 1024, 64 * 1024};
  quwei::ui::win32::Win32Toolkit toolkit;
  quwei::ui::Application app(toolkit, quwei::app::OsHost(), {});
  std::atomic<bool> failed{false};

  std::thread driver([&] {
    HWND main = nullptr;
    if (!WaitFor([&] { return (main = FindWindowW(L"QuweiWindow", L"MorvaneVer1.0")) != nullptr; },
                 std::chrono::seconds(30))) {
      failed = true;
      return;
    }
    HWND input = nullptr, results = nullptr, query = nullptr;
    onUi([&] {
      input = ToHwnd(app.MainWindow()->ByName("编辑框1"));
      results = ToHwnd(app.MainWindow()->ByName("编辑框3"));
      query = ToHwnd(app.MainWindow()->ByName("按钮1"));
    });

    std::printf("%-7s %-11s %12s %12s %11s\n", "input", "measure", "query ms", "floor ms",
                "query/floor");
    for (std::size_t bytes : sizes) {
      const std::string text = ChineseText(bytes);
      const std::string result = quwei::lookup::ComposeResult(text);
      const std::wstring wideText = Wide(text), wideResult = Wide(result);
      std::vector<bool> modes{false};
      if (withPaint || oneLine) modes.push_back(true);
      double queryPainted = 0;
      for (bool paint : modes) {
        std::vector<double> queryMs, floorMs;
        for (int r = 0; r < runs; ++r) {
          // Which of the two goes first alternates, so that neither always meets the state
          // the other leaves behind.
          for (bool isQuery : {r % 2 == 0, r % 2 != 0}) {
            onUi([&] {
              SetWindowTextW(results, L"");
              SetWindowTextW(input, wideText.c_str());
              UpdateWindow(main);
              const auto t0 = Clock::now();
              if (isQuery) {
                SendMessageW(query, BM_CLICK, 0, 0);
              } else {
                // The floor: the controls' own WM_SETTEXT of text already in UTF-16.
                SetWindowTextW(results, wideResult.c_str());
                SetWindowTextW(input, L"");
              }
              if (paint) {
                UpdateWindow(results);
                UpdateWindow(input);
              }
              (isQuery ? queryMs : floorMs).push_back(Ms(Clock::now() - t0));
              if (getenv("QUWEI_BENCH_TRACE"))
                std::printf("  %s %.1f ms\n", isQuery ? "query" : "floor",
                            (isQuery ? queryMs : floorMs).back());
            });
          }
        }
        // The query really gave the result.
        onUi([&] {
          SetWindowTextW(input, wideText.c_str());
          SendMessageW(query, BM_CLICK, 0, 0);
          if (GbkTextOf(results) != result) failed = true;
        });
        // What the query does besides the two WM_SETTEXTs: read the input box, compose.
        std::vector<double> ownMs;
        for (int r = 0; r < runs; ++r) {
          onUi([&] {
            SetWindowTextW(input, wideText.c_str());
            const auto t0 = Clock::now();
            const std::string read = GbkTextOf(input);
            const std::string composed = quwei::lookup::ComposeResult(read);
            ownMs.push_back(Ms(Clock::now() - t0));
            if (composed != result) failed = true;
          });
        }
        // What the results box adds to the control's own WM_SETTEXT: measuring the result in its
        // font and filling the lines (soft_breaks.h).
        std::vector<double> fillMs;
        for (int r = 0; r < runs; ++r) {
          onUi([&] {
            const auto t0 = Clock::now();
            RECT format{};
            SendMessageW(results, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            std::vector<int> extents(wideResult.size());
            const HDC dc = GetDC(results);
            const HGDIOBJ previous =
                SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(results, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentExPointW(dc, wideResult.data(), static_cast<int>(wideResult.size()), 0,
                                  nullptr, extents.data(), &size);
            SelectObject(dc, previous);
            ReleaseDC(results, dc);
            const std::u16string text(wideResult.begin(), wideResult.end());
            const auto filled =
                quwei::ui::win32::FillLines(text, extents, format.right - format.left - 1);
            fillMs.push_back(Ms(Clock::now() - t0));
            if (filled.breaks.empty()) failed = true;
          });
        }
        // Each query is paired with the floor run next to it, so that a slow spell of a shared
        // machine weighs on both.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < queryMs.size(); ++i) ratios.push_back(queryMs[i] / floorMs[i]);
        const double q = Median(queryMs), f = Median(floorMs);
        std::printf("%6zu chars %-11s %12.2f %12.2f %9.3f   paired ratios: median %.3f\n",
                    bytes / 2, paint ? "to painted" : "to text", q, f, q / f, Median(ratios));
        std::printf(
            "%6zu chars reading the input box and composing: %.2f ms, %.3f %% of the floor\n",
            bytes / 2, Median(ownMs), 100 * Median(ownMs) / f);
        std::printf("%6zu chars measuring and filling the lines: %.2f ms, %.1f %% of the floor\n",
                    bytes / 2, Median(fillMs), 100 * Median(fillMs) / f);
        if (paint) queryPainted = q;
      }
      if (oneLine) OneLine(onUi, results, wideResult, runs, bytes / 2, queryPainted);
    }
    std::printf("(medians of %d runs each; a result holds 8 UTF-16 units for each character)\n",
                runs);
    std::fflush(stdout);
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  const int code = app.Run();
  driver.join();
  if (failed) {
    std::printf("FAILED: the query did not give the expected result\n");
    return 1;
  }
  if (startup) StartupTimes(startup, runs);
  return code;
}
