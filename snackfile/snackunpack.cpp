#include "snackfile/snackunpack.h"

#include <QList>

#include <cerrno>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file unpack writes: its path under the target folder and its bytes.
struct Planned {
    QByteArray path;
    QByteArray bytes;
};

UnpackIssue Issue(UnpackIssue::Kind kind, const QByteArray &path) {
    UnpackIssue issue;
    issue.kind = kind;
    issue.path = path;
    return issue;
}

// The files of the archive to write, every reason not to write any of them added to issues.
std::vector<Planned> Plan(const QByteArray &archivePath, bool all, std::vector<UnpackIssue> &issues) {
    const ArchiveListing listing = ListArchive(archivePath, all ? KeepBytes::Files : KeepBytes::Snacks);
    if (!listing.ok()) {
        UnpackIssue issue = Issue(UnpackIssue::ArchiveUnread, archivePath);
        issue.failure = listing.failure;
        issue.err = listing.err;
        issue.detail = listing.detail;
        issues.push_back(issue);
    }
    std::vector<Planned> plan;
    QSet<QByteArray> names;
    for (const ArchiveEntry &entry : listing.entries) {
        if (entry.kind == EntryKind::Folder)
            continue;
        const QByteArray shown = archivePath + ':' + SystemPath(entry.path);
        // An entry that could not be read may be a snack file: it keeps the archive from being unpacked.
        const bool wanted = all || entry.snack || entry.problem != EntryProblem::None;
        const UnpackName name = UnpackNameOf(entry);
        if (!wanted) {
            // Links and devices are never written, and said so.
            if (name.refusal == UnpackRefusal::Link || name.refusal == UnpackRefusal::Special) {
                UnpackIssue issue = Issue(UnpackIssue::LeftOut, shown);
                issue.refusal = name.refusal;
                issues.push_back(issue);
            }
            continue;
        }
        if (name.refusal != UnpackRefusal::None) {
            UnpackIssue issue = Issue(UnpackIssue::EntryRefused, shown);
            issue.refusal = name.refusal;
            issues.push_back(issue);
        } else if (entry.problem != EntryProblem::None) {
            UnpackIssue issue = Issue(UnpackIssue::EntryUnread, shown);
            issue.problem = entry.problem;
            issues.push_back(issue);
        } else if (names.contains(name.path)) {
            issues.push_back(Issue(UnpackIssue::SameName, shown));
        } else {
            names.insert(name.path);
            plan.push_back({name.path, entry.bytes});
        }
    }
    return plan;
}

// Whether a file may be written at path under the target folder: every folder on the way a folder (not
// a link to one), and no file at the target (with force, a regular file may be there).
bool CheckTarget(const QByteArray &outFolder, const QByteArray &path, bool force,
                 std::vector<UnpackIssue> &issues) {
    const QList<QByteArray> parts = path.split('/');
    QByteArray walked;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        walked = walked.isEmpty() ? parts[i] : walked + '/' + parts[i];
        const QByteArray here = JoinedPath(outFolder, walked);
        struct stat st;
        if (::lstat(here.constData(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            UnpackIssue issue = Issue(UnpackIssue::TargetUnchecked, here);
            issue.err = errno;
            issues.push_back(issue);
            return false;
        }
        const bool last = i == parts.size() - 1;
        if (!last && !S_ISDIR(st.st_mode)) {
            issues.push_back(
                Issue(S_ISLNK(st.st_mode) ? UnpackIssue::LinkOnTheWay : UnpackIssue::FileOnTheWay, here));
            return false;
        }
        if (last && !S_ISREG(st.st_mode)) {
            issues.push_back(Issue(UnpackIssue::TargetNotFile, here));
            return false;
        }
        if (last && !force) {
            issues.push_back(Issue(UnpackIssue::TargetExists, here));
            return false;
        }
    }
    return true;
}

QByteArray FolderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

QByteArray BaseNameOf(const QByteArray &path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

bool UnpackResult::done() const {
    for (const UnpackIssue &issue : issues)
        if (issue.blocks())
            return false;
    return true;
}

QByteArray JoinedPath(const QByteArray &folder, const QByteArray &name) {
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

UnpackResult UnpackArchive(const QByteArray &archivePath, const QByteArray &outFolder,
                           const UnpackOptions &options, const QSet<QByteArray> &writtenBefore) {
    UnpackResult result;
    const std::vector<Planned> plan = Plan(archivePath, options.all, result.issues);
    for (const Planned &file : plan) {
        const QByteArray target = JoinedPath(outFolder, file.path);
        if (CheckTarget(outFolder, file.path, options.force, result.issues) && writtenBefore.contains(target))
            result.issues.push_back(Issue(UnpackIssue::WrittenBefore, target));
    }
    if (!result.done())
        return result;

    // The folders on the way, made from the top; the ones made are remembered.
    std::vector<QByteArray> made;
    std::map<QByteArray, std::vector<const Planned *>> byFolder;
    bool failed = false;
    for (const Planned &file : plan) {
        const QByteArray folder = FolderOf(file.path);
        byFolder[folder].push_back(&file);
        QByteArray walked;
        for (const QByteArray &part : folder.split('/')) {
            if (part.isEmpty() || failed)
                break;
            walked = walked.isEmpty() ? part : walked + '/' + part;
            const QByteArray path = JoinedPath(outFolder, walked);
            if (::mkdir(path.constData(), 0777) == 0) {
                made.push_back(path);
            } else if (errno != EEXIST) {
                UnpackIssue issue = Issue(UnpackIssue::FolderFailed, path);
                issue.err = errno;
                result.issues.push_back(issue);
                failed = true;
            }
        }
    }
    if (!failed) {
        // Every file staged before any is put in place: a failure leaves none of them.
        std::vector<std::unique_ptr<platform::DurableBatch>> batches;
        for (const auto &[folder, files] : byFolder) {
            batches.push_back(std::make_unique<platform::DurableBatch>(
                folder.isEmpty() ? outFolder : JoinedPath(outFolder, folder)));
            for (const Planned *file : files) {
                const platform::SaveResult saved = batches.back()->add(
                    BaseNameOf(file->path), file->bytes.constData(), file->bytes.size(), options.force);
                if (!saved.ok()) {
                    UnpackIssue issue = Issue(UnpackIssue::SaveFailed, JoinedPath(outFolder, file->path));
                    issue.saved = saved;
                    result.issues.push_back(issue);
                    failed = true;
                    break;
                }
            }
            if (failed)
                break;
        }
        if (!failed) {
            // Put in place: a file that fails here is the only one missing.
            QSet<QByteArray> missing;
            for (size_t i = 0; i < batches.size(); ++i) {
                const QByteArray folder = std::next(byFolder.begin(), qsizetype(i))->first;
                for (const platform::DurableBatch::Outcome &outcome : batches[i]->commit()) {
                    if (outcome.result.ok())
                        continue;
                    UnpackIssue issue = Issue(UnpackIssue::SaveFailed,
                                              JoinedPath(outFolder, JoinedPath(folder, outcome.name)));
                    issue.saved = outcome.result;
                    result.issues.push_back(issue);
                    missing.insert(issue.path);
                    failed = true;
                }
            }
            for (const Planned &file : plan)
                if (!missing.contains(JoinedPath(outFolder, file.path)))
                    result.written.push_back(JoinedPath(outFolder, file.path));
            if (failed)
                return result;
        }
    }
    if (failed) {
        // Folders made for files that were not written go again (a folder with anything in it stays).
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->constData());
        return result;
    }
    return result;
}
