/*
 * A separate top-level window that previews one file at a time, with a title and a summary line
 * above a stack of three pages: an image, read-only text, and a grid of label/value facts.
 * preview() clears the window to an empty facts page, shows it, and starts PreviewContent::load on
 * a pool thread. The result is queued back, and apply() takes it only if this window still exists
 * and no later preview() has been called, which a generation counter checks. apply() fills the
 * page that matches the content's kind. Each new request and the destructor ask the running read
 * to stop, and resizes rescale the kept image.
 */
#include "platform/PreviewWindow.hpp"

#include "base/PlatformWords.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>


namespace ambertrove {

namespace {
// These indices must match the insertion positions used in the constructor, and shownPage() maps
// them back to content kinds.
enum Page { imagePage = 0, textPage = 1, factsPage = 2 };
}

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QString::fromUtf8(PlatformWords::kPreview));
    resize(640, 520);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(6);
    m_title = new ElidedLabel({}, Qt::ElideMiddle, this);
    m_title->setFont(ViewText::font(14, QFont::DemiBold));
    m_summary = new ElidedLabel({}, Qt::ElideRight, this);
    m_summary->setFont(ViewText::font(11));
    column->addWidget(m_title);
    column->addWidget(m_summary);
    column->addSpacing(6);

    m_pages = new QStackedWidget(this);
    m_image = new QLabel(m_pages);
    m_image->setAlignment(Qt::AlignCenter);
    // An ignored size policy with a 1×1 minimum keeps the label's pixmap from setting the window's
    // minimum size, so the window can shrink below the image and fitImage() rescales it to the new
    // room.
    m_image->setMinimumSize(1, 1);
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_text = new QPlainTextEdit(m_pages);
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    m_factsPage = new QWidget(m_pages);
    auto* factsLayout = new QVBoxLayout(m_factsPage);
    factsLayout->addStretch(1);
    m_factsSymbol = new QLabel(m_factsPage);
    m_factsSymbol->setAlignment(Qt::AlignCenter);
    factsLayout->addWidget(m_factsSymbol);
    factsLayout->addSpacing(14);
    // showFacts() empties and refills this grid; the stretches on both sides keep it horizontally
    // centred.
    m_factsGrid = new QGridLayout;
    m_factsGrid->setHorizontalSpacing(12);
    m_factsGrid->setVerticalSpacing(6);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(m_factsGrid);
    centred->addStretch(1);
    factsLayout->addLayout(centred);
    // With stretch 1 above and 2 below, the symbol and grid sit a little above the vertical
    // middle.
    factsLayout->addStretch(2);
    m_pages->insertWidget(imagePage, m_image);
    m_pages->insertWidget(textPage, m_text);
    m_pages->insertWidget(factsPage, m_factsPage);
    m_pages->setCurrentIndex(factsPage);
    column->addWidget(m_pages, 1);
    applyColours();
}

PreviewWindow::~PreviewWindow() {
    // Stops an unfinished read; its queued result is dropped anyway, because the QPointer guard is
    // null once this window is gone.
    m_loadStop.request_stop();
}

void PreviewWindow::applyColours() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Appearance::role(ColorRole::panel));
    colours.setColor(QPalette::WindowText, Appearance::role(ColorRole::ink));
    colours.setColor(QPalette::Base, Appearance::role(ColorRole::surface));
    colours.setColor(QPalette::Text, Appearance::role(ColorRole::ink));
    setPalette(colours);
    m_summary->setColor(Appearance::role(ColorRole::muted));
}

void PreviewWindow::preview(const QString& path, std::optional<std::int64_t> knownSize) {
    // Each request gets a new number before anything else, so a result carrying an older number
    // can be recognised as stale.
    const std::uint64_t generation = ++m_generation;
    // The theme may have changed since the last item.
    applyColours();
    m_path = path;
    m_state = State::loading;
    const QString name = QFileInfo(path).fileName();
    // The file name is empty for a path ending in a separator, such as "/data/", so the whole path
    // is shown instead.
    setWindowTitle(name.isEmpty() ? path : name);
    m_title->setText(name.isEmpty() ? path : name);
    // A picture has no text of its own: a reader hears the file it shows.
    m_image->setAccessibleName(name.isEmpty() ? path : name);
    m_title->setToolTip(ViewText::plainToolTip(path));
    m_summary->setText(QString());
    // An empty list removes every fact row and the symbol, so nothing from the previous file
    // remains while the new one loads.
    showFacts({});
    m_image->clear();
    m_text->clear();
    m_pages->setCurrentIndex(factsPage);
    show();
    raise();
    activateWindow();

    // The read runs on a pool thread. Its result is posted to the application object, which outlives any
    // window, and applied on the GUI thread only while this window lives and no newer request came. A newer
    // request, or the window's end, stops the read before its long part (an image read whole and decoded).
    m_loadStop.request_stop();
    // A new source is needed because the old one has already been asked to stop; the old token
    // stays stopped for the earlier read.
    m_loadStop = std::stop_source();
    QPointer<PreviewWindow> guard(this);
    QThreadPool::globalInstance()->start([guard, generation, path, knownSize, stop = m_loadStop.get_token()] {
        PreviewContent content = PreviewContent::load(path, knownSize, stop);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, content = std::move(content)]() mutable {
                // Example: preview(A) gets generation 1, then preview(B) gets 2. A's result
                // arrives carrying 1, which is not 2, so it is dropped and B's result is applied.
                if (guard && generation == guard->m_generation)
                    guard->apply(std::move(content));
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::apply(PreviewContent content) {
    m_content = std::move(content);
    m_state = State::shown;
    QStringList summary;
    // The name is already the title, so it is left out of the summary. Facts (Name, a), (Kind, b),
    // (Size, c) give the summary "b · c".
    for (const auto& [label, value] : m_content.facts)
        if (label != QLatin1String("Name"))
            summary << value;
    m_summary->setText(summary.join(QStringLiteral(" · ")));
    QList<QPair<QString, QString>> facts = m_content.facts;
    // A read error appears only as an extra grid row, never in the summary line.
    if (!m_content.error.isEmpty())
        facts << qMakePair(QStringLiteral("Could not be read"), m_content.error);
    showFacts(facts);
    switch (m_content.kind) {
    case PreviewContent::Kind::image:
        m_pages->setCurrentIndex(imagePage);
        fitImage();
        break;
    case PreviewContent::Kind::text:
        // Truncated text gets a final line with an ellipsis so the cut is visible.
        m_text->setPlainText(m_content.textTruncated ? m_content.text + QStringLiteral("\n…") : m_content.text);
        m_pages->setCurrentIndex(textPage);
        break;
    case PreviewContent::Kind::facts:
        m_pages->setCurrentIndex(factsPage);
        break;
    }
    // Emitted only after the page has switched, once for each applied result.
    emit contentShown();
}

void PreviewWindow::showFacts(const QList<QPair<QString, QString>>& facts) {
    // takeAt(0) returns null once the grid is empty; each item's label widget is deleted together
    // with its layout item.
    while (QLayoutItem* item = m_factsGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The folder symbol is used only when the exact pair ("Kind", "Folder") is present; any other
    // non-empty list gets the document symbol.
    const bool folder = facts.contains(qMakePair(QStringLiteral("Kind"), QStringLiteral("Folder")));
    m_factsSymbol->setPixmap(facts.isEmpty() ? QPixmap()
                                             : Icons::pixmap(folder ? QStringLiteral("folder") : QStringLiteral("doc"), 64,
                                                             Appearance::role(ColorRole::accent), devicePixelRatioF()));
    for (int row = 0; row < facts.size(); ++row) {
        auto* label = new QLabel(facts[row].first, m_factsPage);
        auto* value = new QLabel(facts[row].second, m_factsPage);
        for (QLabel* text : {label, value}) {
            text->setTextFormat(Qt::PlainText);
            text->setFont(ViewText::font(12));
        }
        QPalette muted = label->palette();
        muted.setColor(QPalette::WindowText, Appearance::role(ColorRole::muted));
        label->setPalette(muted);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_factsGrid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        m_factsGrid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        // The labels are created after their parent may already be visible, and such children stay
        // hidden until shown explicitly.
        label->show();
        value->show();
    }
    // Recomputes the layout at once, so the grid is sized before the page is next painted.
    m_factsPage->layout()->activate();
}

void PreviewWindow::fitImage() {
    if (m_content.kind != PreviewContent::Kind::image || m_content.image.isNull())
        return;
    const QSize room = m_pages->size();
    // The stored full-size image is always the source, so repeated resizes never scale an already
    // scaled copy.
    QImage shown = m_content.image;
    // The image is only ever scaled down: a 2000×1000 image in 600×400 of room becomes 600×300,
    // and a 200×100 image is shown unchanged.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_image->setPixmap(QPixmap::fromImage(shown));
}

QString PreviewWindow::shownText() const {
    // Text on a hidden page is not reported: the result is empty unless the text page is current.
    return m_pages->currentIndex() == textPage ? m_text->toPlainText() : QString();
}

QSize PreviewWindow::shownImageSize() const {
    return m_pages->currentIndex() == imagePage ? m_image->pixmap().size() : QSize();
}

PreviewContent::Kind PreviewWindow::shownPage() const {
    switch (m_pages->currentIndex()) {
    case imagePage:
        return PreviewContent::Kind::image;
    case textPage:
        return PreviewContent::Kind::text;
    default:
        return PreviewContent::Kind::facts;
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    // Both Escape and Space close the window; every other key goes to the default handling.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Called after the base handler so that the stack already has its new size when the image is
    // refitted.
    fitImage();
}

} // namespace ambertrove
