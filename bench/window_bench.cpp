// Clicks and keystrokes in the window, each followed by the window painted.
// The lines out of view that the boxes lay out afterwards, a slice of at most
// 8 ms between events, are not counted: layoutAfterClick measures them.
// Run headless: QT_QPA_PLATFORM=offscreen build/bin/qorvane_window_bench
//
// encryptClick, decryptClick: a click on 16 MiB of text (in code page 936)
//   or on its token, from the button to the painted window.
// firstClick/0, /1: the first Encrypt click in a new window on 16 MiB of
//   text, or the first Decrypt click of its token, in the process's CPU time
//   (all threads) until the program is idle: the click, the window painted,
//   and the result box's lines that would be laid out afterwards between
//   events, laid out at once inside the timing. Memory freed before the click
//   goes back to the system first (malloc_trim), so that the click touches
//   its memory for the first time, as in a program just started.
// encryptClickNth/N: the Nth Encrypt click of a run, the log holding the
//   N-1 tokens before it; the 10th should cost what the 1st does.
// sixEncryptClicks: six Encrypt clicks on 16 MiB of text in a new window,
//   and the memory the process holds after them (the log keeps six tokens;
//   run it alone, with --benchmark_filter, for the figure to be its own).
// windowPartOf*: what the window itself does in those clicks: the log line
//   appended, the result set and the window painted, without the code page
//   conversion and the cipher.
// layoutAfterClick/0, /1: all the slices that lay out the result box's lines
//   after an Encrypt click (a token of 16 MiB of text) or a Decrypt click
//   (16 MiB of text), together.
// keystroke/kind/percent: one character typed into a 50 MB single line of
//   hex digits (kind 0) or of words (kind 1), at that share of its length,
//   the line laid out in full before; the lines after the caret that the
//   keystroke moves are laid out afterwards, between events.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <cstdio>
#include <random>

#include "app/main_window.h"
#include "platform/cpu.h"
#include "app/text_box.h"

namespace {

constexpr qsizetype kTextBytes = 16 << 20;
constexpr qsizetype kLineCharacters = 50'000'000;

// Chinese, ASCII words and line breaks: 16 MiB in code page 936, where a
// Chinese character takes two bytes.
const QString& sixteenMebibyteText() {
    static const QString text = [] {
        const QString pieces[] = {QStringLiteral("plain words "), QString::fromUtf8("中文字符"), QStringLiteral("\n")};
        const qsizetype bytes[] = {12, 8, 2};  // the line break travels as CR LF
        std::mt19937 random(3);
        QString built;
        for (qsizetype total = 0; total < kTextBytes;) {
            const auto which = random() % 3;
            built += pieces[which];
            total += bytes[which];
        }
        return built;
    }();
    return text;
}

QString singleLine(bool words) {
    if (!words) {
        QString hex(kLineCharacters, u'0');
        std::mt19937 random(5);
        for (QChar& c : hex) c = QChar(u"0123456789ABCDEF"[random() % 16]);
        return hex;
    }
    const QString pieces[] = {QStringLiteral("plain "), QStringLiteral("words "), QStringLiteral("and "),
                              QStringLiteral("more, ")};
    std::mt19937 random(5);
    QString line;
    line.reserve(kLineCharacters + 8);
    while (line.size() < kLineCharacters) line += pieces[random() % 4];
    line.truncate(kLineCharacters);
    return line;
}

// The memory the process holds now, after the runs.
void reportMemory(benchmark::State& state) {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    state.counters["rss_MiB"] = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct Window {
    std::unique_ptr<QWidget> widget = qorvane::app::createMainWindow();
    Window() {
        widget->show();
        widget->repaint();
    }
    qorvane::app::TextBox* box(const char16_t* name) {
        return widget->findChild<qorvane::app::TextBox*>(QString::fromUtf16(name));
    }
    // The click, and the window painted with its result.
    void click(const char16_t* name) {
        widget->findChild<QPushButton*>(QString::fromUtf16(name))->click();
        widget->repaint();
    }
    // What the boxes lay out between events after a click (the lines out of
    // view) done, so that the next click starts as the first did.
    void settle() {
        for (const char16_t* name : {u"编辑框1", u"编辑框4"}) box(name)->visualLineCount();
        QApplication::processEvents();
    }
};

void encryptClick(benchmark::State& state) {
    Window window;
    window.box(u"编辑框1")->setText(sixteenMebibyteText());
    window.box(u"编辑框3")->setText(QStringLiteral("password"));
    window.settle();
    for (auto _ : state) {
        window.click(u"按钮1");
        state.PauseTiming();
        window.box(u"编辑框2")->setText(QString());  // one log line per run, as after one click
        window.settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
    reportMemory(state);
}

void decryptClick(benchmark::State& state) {
    Window window;
    window.box(u"编辑框1")->setText(sixteenMebibyteText());
    window.box(u"编辑框3")->setText(QStringLiteral("password"));
    window.click(u"按钮1");
    window.box(u"编辑框1")->setText(window.box(u"编辑框4")->text());
    window.settle();
    for (auto _ : state) {
        window.click(u"按钮2");
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
    reportMemory(state);
}

// The token of sixteenMebibyteText() under "password", as the window makes it.
const QString& sixteenMebibyteToken() {
    static const QString token = [] {
        Window window;
        window.box(u"编辑框1")->setText(sixteenMebibyteText());
        window.box(u"编辑框3")->setText(QStringLiteral("password"));
        window.click(u"按钮1");
        return window.box(u"编辑框4")->text();
    }();
    return token;
}

void firstClick(benchmark::State& state) {
    const bool decrypt = state.range(0) == 1;
    const QString& input = decrypt ? sixteenMebibyteToken() : sixteenMebibyteText();
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        window->box(u"编辑框1")->setText(input);
        window->box(u"编辑框3")->setText(QStringLiteral("password"));
        window->settle();
        malloc_trim(0);
        state.ResumeTiming();
        window->click(decrypt ? u"按钮2" : u"按钮1");
        window->settle();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetLabel(decrypt ? "decrypt" : "encrypt");
    reportMemory(state);
}

void encryptClickNth(benchmark::State& state) {
    const auto nth = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        window->box(u"编辑框1")->setText(sixteenMebibyteText());
        window->box(u"编辑框3")->setText(QStringLiteral("password"));
        for (int i = 1; i < nth; ++i) window->click(u"按钮1");
        window->settle();
        state.ResumeTiming();
        window->click(u"按钮1");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    reportMemory(state);
}

void sixEncryptClicks(benchmark::State& state) {
    for (auto _ : state) {
        Window window;
        window.box(u"编辑框1")->setText(sixteenMebibyteText());
        window.box(u"编辑框3")->setText(QStringLiteral("password"));
        for (int i = 0; i < 6; ++i) window.click(u"按钮1");
        reportMemory(state);
        state.counters["log_MiB"] = static_cast<double>(window.box(u"编辑框2")->storageBytes()) / (1 << 20);
    }
}

// The window's side of the clicks: the token and the log line as the
// handler hands them over.
void windowPartOfEncrypt(benchmark::State& state) {
    Window window;
    const QByteArray token(2 * (kTextBytes + 10), 'A');
    const QString prefix = QString::fromUtf8("加密：");
    const QString lineEnd = QStringLiteral("\r\n");
    for (auto _ : state) {
        window.box(u"编辑框2")->appendText(prefix);
        window.box(u"编辑框2")->appendLatin1(token);
        window.box(u"编辑框2")->appendText(lineEnd);
        window.box(u"编辑框4")->setLatin1(token);
        window.widget->repaint();
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    reportMemory(state);
}

void windowPartOfDecrypt(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        window.box(u"编辑框4")->setText(sixteenMebibyteText());
        window.widget->repaint();
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    reportMemory(state);
}

void layoutAfterClick(benchmark::State& state) {
    Window window;
    const QString result = state.range(0) == 0 ? QString(2 * (kTextBytes + 10), u'A') : sixteenMebibyteText();
    for (auto _ : state) {
        state.PauseTiming();
        window.box(u"编辑框4")->setText(result);
        window.widget->repaint();
        state.ResumeTiming();
        window.box(u"编辑框4")->visualLineCount();
    }
    state.SetLabel(state.range(0) == 0 ? "token" : "text");
}

void keystroke(benchmark::State& state) {
    const bool words = state.range(0) == 1;
    Window window;
    qorvane::app::TextBox* input = window.box(u"编辑框1");
    input->setText(singleLine(words));  // the box's own copy: typing does not copy it again
    const qsizetype at = kLineCharacters * state.range(1) / 100;
    input->setFocus();
    input->setSelection(at, at);
    window.widget->repaint();
    for (auto _ : state) {
        // As after a pause in typing: the box has laid out all of the line.
        state.PauseTiming();
        input->visualLineCount();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(input, &press);
        window.widget->repaint();
    }
    state.SetLabel(words ? "words" : "hex");
    reportMemory(state);
}

BENCHMARK(encryptClick)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(decryptClick)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(firstClick)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(encryptClickNth)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sixEncryptClicks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(windowPartOfEncrypt)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(windowPartOfDecrypt)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(layoutAfterClick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(keystroke)->ArgsProduct({{0, 1}, {50, 100}})->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (!qorvane::cpu::settingUnderstood()) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
