// One Encrypt click and one Decrypt click on a 1 MiB text, the window painted
// afterwards. Run headless: QT_QPA_PLATFORM=offscreen build/bin/qorvane_window_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <random>

#include "app/main_window.h"
#include "app/text_box.h"

namespace {

QString oneMebibyteText() {
    // Chinese, ASCII and line breaks, about 1 MiB in code page 936.
    const QString pieces[] = {QStringLiteral("plain words "), QString::fromUtf8("中文字符"), QStringLiteral("\n")};
    std::mt19937 random(3);
    QString text;
    int bytes = 0;
    while (bytes < (1 << 20)) {
        const QString& piece = pieces[random() % 3];
        text += piece;
        bytes += piece.toLocal8Bit().size() * 2 / 3 + 1;
    }
    return text;
}

struct Window {
    std::unique_ptr<QWidget> widget = qorvane::app::createMainWindow();
    qorvane::app::TextBox* box(const char16_t* name) { return widget->findChild<qorvane::app::TextBox*>(QString::fromUtf16(name)); }
    void click(const char16_t* name) {
        widget->findChild<QPushButton*>(QString::fromUtf16(name))->click();
        QApplication::processEvents();
        widget->repaint();  // the result box laid out and drawn
    }
};

void encryptClick(benchmark::State& state) {
    Window window;
    window.widget->show();
    window.box(u"编辑框1")->setText(oneMebibyteText());
    window.box(u"编辑框3")->setText(QStringLiteral("password"));
    for (auto _ : state) {
        window.click(u"按钮1");
        state.PauseTiming();
        window.box(u"编辑框2")->setText(QString());  // one log line per run, as after one click
        state.ResumeTiming();
    }
}

void decryptClick(benchmark::State& state) {
    Window window;
    window.widget->show();
    window.box(u"编辑框1")->setText(oneMebibyteText());
    window.box(u"编辑框3")->setText(QStringLiteral("password"));
    window.click(u"按钮1");
    window.box(u"编辑框1")->setText(window.box(u"编辑框4")->text());
    for (auto _ : state) window.click(u"按钮2");
}

BENCHMARK(encryptClick)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(decryptClick)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
