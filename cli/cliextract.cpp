#include "cli/clishared.h"

#include "pictures/alphaimage.h"
#include "platform/dirsearch.h"
#include "snackfile/snackpictures.h"

#include <QSet>

#include <utility>
#include <vector>

namespace cli {

namespace {

// The name of a picture file for a snack file: its name without ".pac" (any letter case; the whole name
// when it has no such end), then the suffix.
QByteArray PictureFileName(const QByteArray &snackPath, const char *suffix) {
    QByteArray base = BaseName(snackPath);
    if (base.size() > 4 && platform::IsSnackFileName(base))
        base.chop(4);
    return base + suffix;
}

} // namespace

int RunExtract(Io &io, const QList<QByteArray> &files, const QByteArray &outFolder, bool bmp, bool force) {
    std::vector<uint8_t> buffer(kDocumentBufferSize);
    int status = kExitOk;
    const bool toStdout = outFolder == kStdio;
    platform::DurableBatch batch(toStdout ? QByteArray() : outFolder);
    QSet<QByteArray> names; // made by this run: a second snack of the same name would replace the first
    std::vector<QByteArray> shown; // every file written, in order, to be listed once all are on disk
    std::vector<QByteArray> heldNames;
    for (const QByteArray &path : files) {
        const std::optional<QByteArray> bytes = ReadWholeSnack(io, path, buffer.data());
        if (!bytes) {
            status = kExitProblem;
            continue;
        }
        const SnackPictures pictures = DecodeSnackPictures(*bytes);
        if (!pictures.ok()) {
            const SnackProblem problem =
                pictures.problem == SnackPictures::NotLocated       ? SnackProblem::NoPicture2
                : pictures.problem == SnackPictures::Picture1Broken ? SnackProblem::Picture1Broken
                                                                    : SnackProblem::Picture2Broken;
            io.error(path, SnackProblemText(problem));
            status = kExitProblem;
            continue;
        }
        std::vector<std::pair<QByteArray, QByteArray>> written;
        if (bmp) {
            written.emplace_back(PictureFileName(path, "1.bmp"), pictures.picture1.toBmp());
            written.emplace_back(PictureFileName(path, "2.bmp"), pictures.picture2.toBmp());
        } else {
            written.emplace_back(PictureFileName(path, ".png"),
                                 ImageToPng(PicturesToImage(pictures.picture1, pictures.picture2)));
        }
        for (const auto &[name, data] : written) {
            const QByteArray target = toStdout ? kStdio : Joined(outFolder, name);
            if (data.isEmpty()) {
                io.error(path, QStringLiteral("%1 を作成できません").arg(TerminalPath(target)));
                status = kExitProblem;
                continue;
            }
            if (toStdout) {
                io.out.write(data);
                continue;
            }
            if (names.contains(name)) {
                io.error(target, QStringLiteral("この実行ですでに書き出した名前です"));
                status = kExitProblem;
                continue;
            }
            bool held = false;
            const platform::SaveResult saved = batch.add(name, data.constData(), data.size(), force, &held);
            if (!saved.ok()) {
                io.error(target, SaveErrorText(saved));
                status = kExitProblem;
                continue;
            }
            names.insert(name);
            shown.push_back(target);
            if (held)
                heldNames.push_back(name);
        }
    }
    // Every held file on disk before any is listed: a listed file is there to stay.
    QSet<QByteArray> failed;
    for (const platform::DurableBatch::Outcome &outcome : batch.commit()) {
        if (!outcome.result.ok()) {
            io.error(Joined(outFolder, outcome.name), SaveErrorText(outcome.result));
            failed.insert(Joined(outFolder, outcome.name));
            status = kExitProblem;
        }
    }
    for (const QByteArray &target : shown)
        if (!failed.contains(target))
            io.out.write(TerminalPath(target) + QLatin1Char('\n'));
    return Finish(io, status);
}

} // namespace cli
