// dialog-job-benchmark: a 64 MiB image job (chip erase, one slot, the system data it brings)
// through the real dialog, offscreen, on a temporary simulated bench. Prints the medians of the
// runs: the job's time beside the floor measured in the same run (reading the 64 MiB file and
// copying it once), the process's peak memory during the job, and the longest time the dialog's
// thread took to answer a timer while the job ran. With --datasheet the bench paces like real
// hardware and the tool's time above the device-bound time is printed instead.
//   dialog-job-benchmark [--runs N] [--datasheet]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/DeviceLibraryLoader.h"
#include "device/FlashGeometry.h"
#include "platform/Registry.h"
#include "res/DialogTemplates.h"
#include "session/Startup.h"
#include "tools/benchmark/BenchmarkCommon.h"
#include "ui/qt/QtMainDialog.h"

namespace {

namespace fs = std::filesystem;
namespace ctl = veldmark::res::ctl;
using veldmark::benchmark::Clock;
using veldmark::benchmark::Floor;
using veldmark::benchmark::Median;
using veldmark::benchmark::PeakMiB;
using veldmark::benchmark::ResetPeak;
using veldmark::benchmark::Seconds;

constexpr std::uint64_t kSectorEraseUs = 200'000;
constexpr std::uint64_t kProgram64kUs = 33'000;
constexpr std::uint64_t kRead64kUs = 6'500;

// The device time the calls of the last job were given, from the bench's call log.
double DeviceBoundSeconds(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    std::uint64_t us = 0;
    constexpr auto npos = std::string::npos;
    while (std::getline(in, line)) {
        if (line.rfind("fmSectorErase", 0) == 0) {
            us += kSectorEraseUs;
        } else if (line.rfind("fmWriteDataBuffer", 0) == 0) {
            const auto words = line.find("words=");
            us += kProgram64kUs * std::stoull(line.substr(words + 6)) * 2 / 0x10000;
        } else if (line.rfind("fmReadDataBuffer", 0) == 0 && line.find("-> 0") != npos) {
            const auto words = line.find("words=");
            us += kRead64kUs * std::stoull(line.substr(words + 6)) * 2 / 0x10000;
        }
    }
    return static_cast<double>(us) / 1e6;
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veldmark"));
    int runs = 5;
    bool datasheet = false;
    // Qt's own options are gone from argv by now.
    if (!veldmark::benchmark::ParseOptions(argc, argv, {{"--runs", &runs}},
                                           {{"--datasheet", &datasheet}},
                                           "dialog-job-benchmark [--runs N] [--datasheet]")) {
        return 2;
    }

    char pattern[] = "/tmp/veldmark-dialog-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path bench = dir / "bench";
    const std::string tool = (QApplication::applicationDirPath() + "/tq5bench").toStdString();
    Run(tool + " sdk --sdk " + (dir / "sdk").string() + " --registry " +
        (dir / "registry.reg").string() + " >/dev/null");
    Run(tool + " create --bench " + bench.string() + " --numbers 1 >/dev/null");
    setenv("TQ5LINK_BENCH", bench.c_str(), 1);
    setenv(veldmark::platform::kRegistryEnvironmentVariable, (dir / "registry.reg").c_str(), 1);
    // The job records stay in the benchmark's folder, as everything else it makes; so does the
    // dialog's settings file, which is made in the current folder.
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const fs::path startFolder = fs::current_path();
    fs::current_path(dir);
    if (datasheet) {
        std::ofstream(bench / "config") << "delays = datasheet\n"
                                        << "nor_sector_erase_us = " << kSectorEraseUs << "\n"
                                        << "nor_program_64k_us = " << kProgram64kUs << "\n"
                                        << "nor_read_64k_us = " << kRead64kUs << "\n"
                                        << "spi_block_erase_us = 0\nspi_sector_erase_us = 0\n"
                                        << "spi_page_program_us = 0\nspi_read_64k_us = 0\n";
    }
    const fs::path image = dir / "image.bin";
    veldmark::benchmark::WriteImage(image);

    veldmark::device::DeviceLibraryLoadError error;
    const auto library = veldmark::device::LoadDeviceLibrary(error);
    if (!library) {
        std::fprintf(stderr, "cannot load the board library: %s\n", error.detail.c_str());
        return 1;
    }
    veldmark::StartupFindings startup;
    if (veldmark::CheckInstallationAndEnumerate(*library, startup) != 0) {
        std::fprintf(stderr, "the bench is not usable\n");
        return 1;
    }

    std::vector<double> jobs, floors, bounds, overheads, lags, peaks;
    for (int run = 0; run < runs; ++run) {
        floors.push_back(Floor(image));
        veldmark::ui::QtMainDialog dialog(startup, *library);
        dialog.show();
        dialog.controlAs<QCheckBox>(ctl::kChipErase)->click();
        for (int slot = 1; slot < veldmark::kSlotCount; ++slot) {
            dialog.controlAs<QCheckBox>(ctl::kSlotEnable[slot])->click();
        }
        dialog.controlAs<QLineEdit>(ctl::kSlotFile[0])
            ->setText(QString::fromStdString(image.string()));
        // Slot 1's area reaches to slot 2's address: put that past the flash, so that no
        // question waits for an answer inside the measured time.
        dialog.controlAs<QLineEdit>(ctl::kSlotAddress[1])->setText(QStringLiteral("0FFFFFFF"));
        std::ofstream(bench / "calls.log", std::ios::trunc);

        // The dialog's thread answers a timer every 5 ms; the longest gap is its slowest answer.
        QElapsedTimer sinceTick;
        qint64 longestGapMs = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
        bool boxShown = false;
        QTimer boxWatch;
        QObject::connect(&boxWatch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                std::fprintf(stderr, "message box: %s\n", box->text().toStdString().c_str());
                boxShown = true;
                box->accept();
            }
        });
        boxWatch.start(20);

        ResetPeak();
        const auto start = Clock::now();
        sinceTick.start();
        ticker.start();
        dialog.controlAs<QPushButton>(ctl::kExecute)->click();
        // Blocks for the next event, as the program's own event loop does; the 5 ms ticker
        // wakes it often enough to see the end of the job.
        while (!dialog.controlAs<QPushButton>(ctl::kExit)->isEnabled()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double elapsed = Seconds(start);
        ticker.stop();
        peaks.push_back(static_cast<double>(PeakMiB()));
        const QString status = dialog.controlAs<QLineEdit>(ctl::kStatus)->text();
        if (boxShown || !status.startsWith(QStringLiteral("完了..."))) {
            std::fprintf(stderr, "the job did not complete: %s\n", status.toStdString().c_str());
            return 1;
        }
        jobs.push_back(elapsed);
        lags.push_back(static_cast<double>(longestGapMs));
        if (datasheet) {
            const double bound = DeviceBoundSeconds(bench / "calls.log");
            bounds.push_back(bound);
            overheads.push_back((elapsed - bound) / bound * 100.0);
        }
        dialog.close();
    }

    std::printf("runs: %d (medians)\n", runs);
    std::printf("64 MiB image job through the dialog:   %.3f s\n", Median(jobs));
    if (datasheet) {
        std::printf("device-bound time of its calls:        %.3f s\n", Median(bounds));
        std::printf("time above the device-bound time:      %.3f %%\n", Median(overheads));
    } else {
        std::printf("floor, read the file and copy 64 MiB: %.3f s\n", Median(floors));
        std::printf("ratio:                                 %.2f\n", Median(jobs) / Median(floors));
    }
    std::printf("peak resident memory during the job:   %.0f MiB\n", Median(peaks));
    std::printf("longest answer of the dialog's thread: %.0f ms\n", Median(lags));
    std::error_code ignored;
    fs::current_path(startFolder, ignored);
    fs::remove_all(dir, ignored);
    return 0;
}
