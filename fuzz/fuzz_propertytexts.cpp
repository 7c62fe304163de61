// libFuzzer target: every input is a text typed into the property panel (as UTF-8) and, as it is, the
// bytes of a stored text field; each goes through every conversion between the two.
#include "platform/sjis.h"
#include "properties/propertyconversions.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    IntOrDefault(text, 7);
    SplitThreeNumbers(text, QLatin1Char('/'));
    SplitThreeNumbers(text, QLatin1Char(':'));
    CaloriesOf(text);
    InfoCodeBytes(text);
    const QByteArray stored = MemoTextToBytes(text);
    if (stored.size() > kTextAreaBytes)
        abort();
    // A stored text never ends inside a double-byte character.
    if (CutCp932(stored, kTextAreaBytes) != stored)
        abort();
    BytesToMemoText(bytes);
    StoredByteCount(text);
    ShownFileName(bytes);
    FromCp932(bytes);

    // An edit: the first half of the input was there, the whole is there now.
    const QString previous = text.left(text.size() / 2);
    const TextRange inserted = InsertedRange(previous, text);
    if (inserted.position < 0 || inserted.length < 0 || inserted.position + inserted.length > text.size())
        abort();
    const int kept = FittingInsertionLength(text, inserted, kTextAreaBytes);
    if (kept < 0 || kept > inserted.length)
        abort();
    QString removed;
    const QString coded = WithoutUncodedCharacters(text, inserted, removed);
    // What stays has a code for every character: it is stored as itself.
    for (const uint c : coded.toUcs4())
        if (!HasCp932Code(static_cast<char32_t>(c)))
            abort();
    return 0;
}
