// libFuzzer target: every input is the settings file, which the main window reads at its first show
// and writes back when it closes.
#include "app/tfmain.h"
#include "fuzz/fuzzinput.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/settingsformat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
struct Harness {
    QTemporaryDir config;
    MessageRecorder messages;
    TFMain *main = nullptr;
};
Harness *g_harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    StartFuzzApplication<TApplication>("fuzz_settings");
    g_harness = new Harness;
    platform::SetPlainSettingsFolder(g_harness->config.path());
    QDir(g_harness->config.path()).mkpath(QStringLiteral("Quillby"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = g_harness->config.filePath(QStringLiteral("Quillby/Tastrell２．０.conf"));
    WriteFuzzInput(path, data, size);
    // A window of its own each time: the history and position come only from this input.
    TFMain main;
    // Debug mode, so that every diagnostic message path is taken too.
    main.SetRunModes(false, true);
    main.TransferSettings(false);
    main.TransferSettings(true);
    g_harness->messages.clear();
    return 0;
}
