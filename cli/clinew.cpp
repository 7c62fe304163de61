/*
 * Writes the blank document that CopyNewDocument supplies to a new file or the out stream.
 */
#include "cli/clishared.h"

namespace cli {

int RunNew(Io &io, const QByteArray &path, bool force) {
    QByteArray bytes(kNewDocumentSize, '\0');
    CopyNewDocument(reinterpret_cast<uint8_t *>(bytes.data()));
    if (path == kStdio) {
        // Tested before the first byte is written, so a refusal leaves the terminal untouched.
        if (RefuseTerminal(io))
            return UsageError(io, QStringLiteral("new: 端末にはおやつﾌｧｲﾙを書き出しません"));
        io.out.write(bytes);
        return Finish(io, kExitOk);
    }
    // Never over a file that is there, or that appears meanwhile, unless --force.
    platform::SaveOptions options;
    options.createOnly = !force;
    options.wait = WaitForWriters(io, path);
    const platform::SaveResult saved =
        platform::SaveWholeFile(path, bytes.constData(), bytes.size(), options);
    if (!saved.ok()) {
        io.error(path, SaveErrorText(saved));
        return Finish(io, kExitProblem);
    }
    // Printed only after the save succeeded, so a name on the out stream means a written file.
    io.out.write(TerminalPath(path) + QLatin1Char('\n'));
    return Finish(io, kExitOk);
}

} // namespace cli
