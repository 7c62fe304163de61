#include "platform/recentlyused.h"

#include "platform/fileio.h"
#include "platform/savefile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace platform {

namespace {
const QString kBookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kOwner = QStringLiteral("http://freedesktop.org");
// The prefixes every writer of the list uses (GLib declares them on the root); the document is handled
// without namespace processing, so that it is written back as it was read.
const QString kBookmarkPrefix = QStringLiteral("bookmark");
const QString kMimePrefix = QStringLiteral("mime");
// A list larger than this is no list this program rewrites.
constexpr int64_t kMaxListSize = 64 * 1024 * 1024;
constexpr int kLockWaitMs = 500;

QString Prefixed(const QString &prefix, const QString &name) {
    return prefix + QLatin1Char(':') + name;
}

// The first child element of parent named tag whose attribute (when given) has the value; a new one
// appended when there is none.
QDomElement Child(QDomDocument &doc, QDomElement &parent, const QString &tag, const QString &attribute = {},
                  const QString &value = {}) {
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        if (attribute.isEmpty() || e.attribute(attribute) == value)
            return e;
    }
    QDomElement made = doc.createElement(tag);
    if (!attribute.isEmpty())
        made.setAttribute(attribute, value);
    parent.appendChild(made);
    return made;
}

// The root declares prefix for uri, or is made to; false when it binds prefix to another namespace.
bool DeclarePrefix(QDomElement &root, const QString &prefix, const QString &uri) {
    const QString attribute = QStringLiteral("xmlns:") + prefix;
    if (!root.hasAttribute(attribute))
        root.setAttribute(attribute, uri);
    return root.attribute(attribute) == uri;
}
} // namespace

QString RecentlyUsedPath() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base =
        QDir::isAbsolutePath(dataHome) ? dataHome : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/recently-used.xbel");
}

QByteArray FileUri(const QByteArray &path) {
    // A file of the root folder comes as "//name" from a folder text of "/".
    QByteArray single = path;
    while (single.contains("//"))
        single.replace("//", "/");
    return QByteArrayLiteral("file://") + single.toPercentEncoding(QByteArrayLiteral("!$&'()*+,=:@/"));
}

QByteArray AddRecentFile(const QByteArray &xbel, const RecentFile &file, const QDateTime &now) {
    QDomDocument doc;
    if (xbel.isEmpty()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        doc.appendChild(root);
    } else if (!doc.setContent(xbel, false)) {
        return {};
    }
    QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("xbel") ||
        !DeclarePrefix(root, kBookmarkPrefix, kBookmarkNamespace) ||
        !DeclarePrefix(root, kMimePrefix, kMimeNamespace))
        return {};

    const QString uri = QString::fromLatin1(FileUri(file.path));
    const QString stamp = now.toUTC().toString(Qt::ISODateWithMs);
    QDomElement bookmark;
    for (QDomElement e = root.firstChildElement(QStringLiteral("bookmark")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("bookmark"))) {
        if (e.attribute(QStringLiteral("href")) == uri) {
            bookmark = e;
            break;
        }
    }
    if (bookmark.isNull()) {
        bookmark = doc.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), uri);
        bookmark.setAttribute(QStringLiteral("added"), stamp);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), stamp);
    bookmark.setAttribute(QStringLiteral("visited"), stamp);

    QDomElement info = Child(doc, bookmark, QStringLiteral("info"));
    QDomElement metadata = Child(doc, info, QStringLiteral("metadata"), QStringLiteral("owner"), kOwner);
    const QString mimeTag = Prefixed(kMimePrefix, QStringLiteral("mime-type"));
    if (metadata.firstChildElement(mimeTag).isNull())
        Child(doc, metadata, mimeTag).setAttribute(QStringLiteral("type"), file.mimeType);
    QDomElement applications =
        Child(doc, metadata, Prefixed(kBookmarkPrefix, QStringLiteral("applications")));
    QDomElement application =
        Child(doc, applications, Prefixed(kBookmarkPrefix, QStringLiteral("application")),
              QStringLiteral("name"), file.appName);
    // The command line is kept shell-quoted, as GLib keeps it and unquotes it when it reads it.
    application.setAttribute(QStringLiteral("exec"), QLatin1Char('\'') + file.appExec + QLatin1Char('\''));
    application.setAttribute(QStringLiteral("modified"), stamp);
    const int count = application.attribute(QStringLiteral("count")).toInt();
    application.setAttribute(QStringLiteral("count"), QString::number(std::max(count, 0) + 1));
    return doc.toByteArray(2);
}

bool AddToRecentlyUsed(const RecentFile &file) {
    const QString path = RecentlyUsedPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // The data folder is the user's alone, as the base directory spec asks of a folder it makes.
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The lock KDE's writers take too; GTK's replace the file whole, as this does, so that a reader
    // never sees half a list.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // a lock is stale only when the program that took it is gone
    if (!lock.tryLock(kLockWaitMs))
        return false;
    const QByteArray native = QFile::encodeName(path);
    QByteArray list;
    if (PathExists(native) && !ReadRegularFile(native, kMaxListSize, list).ok)
        return false;
    const QByteArray updated = AddRecentFile(list, file, QDateTime::currentDateTimeUtc());
    if (updated.isEmpty())
        return false;
    return SaveWholeFile(native, updated.constData(), updated.size()).ok();
}

} // namespace platform
