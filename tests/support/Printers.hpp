#pragma once

// How a failed assertion shows the values it compared: text as text, a widget by its class and names, and
// the records of the age map and of the cleanup queue by their fields, where GoogleTest would otherwise
// print a QString as its UTF-16 code units ("2-byte object <43-00>"), a widget as its address and a record
// as raw bytes. A printer is found by the type's namespace (QString's and QWidget's are the global one), so
// this header must be included before the assertions that use it; a std::optional or a list of these types
// is printed through them.

#include "analysis/AgeSummary.hpp"
#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"
#include "model/FileIdentity.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

#if defined(QT_CORE_LIB)
#include <QChar>
#include <QString>

// In quotes, as UTF-8: "Added to Cleanup". A list of texts is printed as { "a", "b" } through it.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(QChar character, std::ostream* out) {
    *out << '\'' << QString(character).toStdString() << "' (U+" << std::hex << unsigned(character.unicode())
         << std::dec << ')';
}
#endif

#if defined(QT_WIDGETS_LIB)
#include <QAccessible>
#include <QWidget>

#include <type_traits>

// A widget, as the keyboard tests compare where the focus is: its class, its object name and what a reader
// calls it, `ambertrove::CleanupQueueList "cleanupQueue" (Items in Cleanup)`; "(no widget)" for none. Of
// every widget class, whatever pointer type the assertion holds.
template <typename Widget>
requires std::is_base_of_v<QWidget, std::remove_cv_t<Widget>>
void PrintTo(Widget* widget, std::ostream* out) {
    if (!widget) {
        *out << "(no widget)";
        return;
    }
    *out << widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        *out << " \"" << widget->objectName().toStdString() << '"';
    const QAccessibleInterface* element =
        QAccessible::queryAccessibleInterface(const_cast<std::remove_cv_t<Widget>*>(widget));
    if (const QString name = element ? element->text(QAccessible::Name) : QString(); !name.isEmpty())
        *out << " (" << name.toStdString() << ')';
}
#endif

namespace ambertrove {

inline void PrintTo(const Date& date, std::ostream* out) {
    *out << "Date(" << ::testing::PrintToString(date.sinceReferenceDate) << " s after 2001)";
}

inline void PrintTo(const Uuid& id, std::ostream* out) {
    *out << id.text();
}

inline void PrintTo(const FileIdentity& identity, std::ostream* out) {
    *out << "{device:inode " << identity.key() << ", size " << identity.size << ", modified "
         << identity.modifiedSeconds << '.' << identity.modifiedNanos << ", changed "
         << identity.changedSeconds << '.' << identity.changedNanos << ", mode 0" << std::oct << identity.mode
         << std::dec << ", links " << identity.linkCount << '}';
}

inline void PrintTo(const CleanupEntry& entry, std::ostream* out) {
    *out << "CleanupEntry{" << ::testing::PrintToString(entry.node.path) << ", "
         << (entry.node.isDirectory ? "folder" : "file") << ", " << entry.node.allocatedSize
         << " bytes allocated, reason " << ::testing::PrintToString(entry.reason) << ", staged ";
    PrintTo(entry.stagedAt, out);
    *out << ", " << entry.identities.size() << " identities";
    if (!entry.retainedCopies.empty()) {
        *out << ", keeping";
        for (const auto& [path, identity] : entry.retainedCopies)
            *out << ' ' << ::testing::PrintToString(path);
    }
    if (entry.unqueued)
        *out << ", beside the queue";
    *out << '}';
}

inline void PrintTo(const TrashReceipt& receipt, std::ostream* out) {
    *out << "TrashReceipt{" << receipt.id.text() << ", " << ::testing::PrintToString(receipt.originalPath)
         << " in the Trash at " << ::testing::PrintToString(receipt.trashPath) << ", " << receipt.bytes
         << " bytes, ";
    PrintTo(receipt.date, out);
    *out << ", ";
    PrintTo(receipt.identity, out);
    *out << '}';
}

inline void PrintTo(const BackupItem& item, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(item.originalPath) << " copied to "
         << ::testing::PrintToString(item.relativePath) << ", " << item.bytes << " bytes}";
}

inline void PrintTo(const BackupReceipt& receipt, std::ostream* out) {
    *out << "BackupReceipt{" << receipt.id.text() << ", " << ::testing::PrintToString(receipt.directory)
         << ", created ";
    PrintTo(receipt.createdAt, out);
    *out << ", items " << ::testing::PrintToString(receipt.items) << '}';
}

inline void PrintTo(const AgeSummary::Entry& entry, std::ostream* out) {
    const ModificationMonth month = entry.month();
    *out << "{node " << entry.file << ", " << entry.bytes << " bytes, " << title(entry.range) << ", "
         << month.year << '-' << month.month << (entry.untouched ? ", untouched" : "") << '}';
}

inline void PrintTo(const AgeListing& listing, std::ostream* out) {
    *out << "AgeListing{" << listing.bytes << " bytes, nodes " << ::testing::PrintToString(listing.files)
         << '}';
}

// The totals and months in full; the entries, which may be millions, by count and the first few.
inline void PrintTo(const AgeSummary& summary, std::ostream* out) {
    constexpr std::size_t kShownEntries = 8;
    *out << "AgeSummary{totals";
    for (const AgeRange range : kAllAgeRanges)
        *out << (range == AgeRange::week ? " " : ", ") << title(range) << ": "
             << summary.totals[std::size_t(rawValue(range))];
    *out << "; months";
    if (summary.months.empty())
        *out << " none";
    for (const auto& [month, bytes] : summary.months)
        *out << ' ' << month.year << '-' << month.month << ": " << bytes;
    *out << "; " << summary.entries.size() << " entries";
    for (std::size_t i = 0; i < summary.entries.size() && i < kShownEntries; ++i) {
        *out << (i == 0 ? ": " : ", ");
        PrintTo(summary.entries[i], out);
    }
    if (summary.entries.size() > kShownEntries)
        *out << ", …";
    *out << '}';
}

} // namespace ambertrove
