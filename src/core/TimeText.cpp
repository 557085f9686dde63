/*
 * Keeps the application folder in a function-local static that AppFolder fills on first use and
 * SetAppFolder overrides. Also formats media times and grouped counts, replaces and splits text,
 * and maps slider positions to volume. Apart from the folder pair, each function depends only on
 * its arguments.
 */
#include "core/TimeText.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

namespace core {

namespace {

QString& appFolderStore()
{
    static QString folder;
    return folder;
}

QString withOneTrailingSeparator(QString folder)
{
    const QChar sep = QDir::separator();
    folder = QDir::toNativeSeparators(folder);
    // Every trailing separator is stripped except in a one-character path, so "/" stays "/" and
    // "/a//" becomes "/a/".
    while (folder.size() > 1 && folder.endsWith(sep))
        folder.chop(1);
    if (!folder.endsWith(sep))
        folder += sep;
    return folder;
}

} // namespace

QString AppFolder()
{
    QString& folder = appFolderStore();
    // Empty means not set, so after SetAppFolder("") the folder is derived from the executable
    // again.
    if (folder.isEmpty())
        folder = withOneTrailingSeparator(QCoreApplication::applicationDirPath());
    return folder;
}

void SetAppFolder(const QString& folder)
{
    appFolderStore() = folder.isEmpty() ? QString() : withOneTrailingSeparator(folder);
}

QString FormatMediaTime(MediaTime t)
{
    if (t == 0)
        return QStringLiteral("00:00:00:000");
    if (t == NoMediaTime)
        return QStringLiteral("N/A");

    // The displayed time is t + 5 ms, divided with truncation toward zero.
    // Split first so the sum cannot overflow near the top of the range.
    constexpr std::int64_t perSecond = 1000000;
    // For t = 1 999 996: s = 1 and r = 999 996 + 5000 = 1 004 996, which carries to s = 2, r = 4
    // 996, giving "00:00:02.004".
    std::int64_t s = t / perSecond;
    std::int64_t r = t % perSecond + 5000;
    if (r >= perSecond) {
        ++s;
        r -= perSecond;
    } else if (s < 0 && r > 0) {
        ++s;
        r -= perSecond;
    }
    // |r| is below one million, so r * 1000 cannot overflow.
    const long long ms = r * 1000 / perSecond;
    const long long hours = s / 3600;
    const long long minutes = (s / 60) % 60;
    const long long seconds = s % 60;
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", hours, minutes, seconds, ms);
}

QString FormatGrouped(std::int64_t n)
{
    // Work on the magnitude so a negative count keeps its upper groups.
    const bool negative = n < 0;
    // Negating in unsigned arithmetic also handles the minimum int64_t, whose magnitude does not
    // fit in int64_t.
    std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    // The lowest group is always three digits, so 0 gives "000" and 7 gives "007".
    QString result = QString::asprintf("%.3llu", static_cast<unsigned long long>(m % 1000));
    m /= 1000;
    while (m > 0) {
        result = QString::asprintf("%.3llu,", static_cast<unsigned long long>(m % 1000)) + result;
        m /= 1000;
    }
    return negative ? QLatin1Char('-') + result : result;
}

QString ReplaceText(const QString& source, const QString& find, const QString& replacement)
{
    QString result = source;
    // Without this check, replacing "a" by "aa" would never end, because each replacement creates
    // a new match.
    if (find.isEmpty() || replacement.contains(find))
        return result;
    // Each search conceptually restarts at the beginning; nothing before
    // pos - find.size() + 1 can have changed, so starting there is the same.
    qsizetype from = 0;
    for (;;) {
        const qsizetype pos = result.indexOf(find, from);
        if (pos < 0)
            break;
        result.replace(pos, find.size(), replacement);
        // Backing up by find.size() - 1 catches a match formed across the join. For example,
        // "aabb" with find "ab" and an empty replacement first becomes "ab", then "".
        from = qMax<qsizetype>(0, pos - find.size() + 1);
    }
    return result;
}

void SplitText(const QString& text, const QString& separator, QStringList& list)
{
    list.clear();
    // With an empty separator the whole text is one piece, and an empty text gives an empty list.
    if (separator.isEmpty()) {
        if (!text.isEmpty())
            list.append(text);
        return;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype pos = text.indexOf(separator, start);
        if (pos < 0)
            break;
        list.append(text.mid(start, pos - start));
        start = pos + separator.size();
    }
    // A trailing empty piece is dropped, so "a,b," gives "a", "b" while ",a" gives "", "a".
    if (start < text.size())
        list.append(text.mid(start));
}

int VolumeFromSlider(int position)
{
    const double p = qBound(0, position, 128);
    // Position 64 gives 64 × (0.45 + 0.1) = 35.2, rounded to 35; position 128 gives 128.
    const double volume = std::nearbyint(p * (0.9 * p / 128.0 + 0.1));
    // This clamp guards against floating-point rounding landing above 128.
    return volume > 128.0 ? 128 : int(volume);
}

} // namespace core
