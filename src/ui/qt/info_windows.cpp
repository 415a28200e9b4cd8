/*
 * Builds the two modal information dialogs of start-up. The start window shows the StartInfo
 * section of the configuration ini file, and its OK opens the about window before closing itself.
 * The about window lays out the logo, program name, version texts and two clickable addresses, and
 * opens an address through the shell launcher when its label is clicked. Both dialogs share one
 * AboutContext of references, which must outlive them. A KeyPreview lets the about window take
 * Ctrl+C before any control and put the catalogue search report on the clipboard.
 */
#include "ui/qt/info_windows.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "environment/ini_file.h"
#include "environment/paths.h"
#include "kv_version.h"
#include "ui/qt/key_preview.h"
#include "ui/qt/logo.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_text.h"

namespace kv {

// Pads the revision to at least three digits with zeros: (3, 0, 7) gives "Version 3.0.007", while
// 1234 stays "1234" because %03d sets only a minimum width. Sixteen bytes hold any int's digits
// and sign.
std::string AboutVersionText(int major, int minor, int revision) {
    char revision_text[16];
    std::snprintf(revision_text, sizeof revision_text, "%03d", revision);
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + "." + revision_text;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first. on_click fires only for a left button released inside the
    // label, so a press that is dragged off the label does not count.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        on_click) {
        on_click();
    }
}

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Styled as a link by hand, with an underlined font, a pointing-hand cursor and blue text, because
// a plain label has no link look of its own.
ClickLabel* LinkLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new ClickLabel(text, parent);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 200));
    label->setPalette(palette);
    return label;
}

}  // namespace

AboutWindow::AboutWindow(AboutContext ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("About TARVEL ") + QStringLiteral("KV-Configurator"));
    setModal(true);

    auto* image = new LogoView(48, this);
    image->setObjectName("Image1");

    auto* title = NamedLabel(this, "lblTitle", QStringLiteral("KV-Configurator"));
    QFont big = title->font();
    // Scales the inherited point size by 1.6; for example, 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto* version =
        NamedLabel(this, "lblVersion",
                   ToQ(AboutVersionText(KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_REVISION)));
    auto* pg5 =
        NamedLabel(this, "lblPG5", ToQ("Used PG5 Version : " + ctx_.values.pg5_version_text));
    auto* copy =
        NamedLabel(this, "lblCopy", QString::fromUtf8("Copyright \u00a9 2002-2026 Tarvel"));
    auto* written =
        NamedLabel(this, "lblWritten", QStringLiteral("Written by the Tarvel configurator team"));
    // Copied into a string of its own so that the click lambda owns its address text.
    const std::string www = ctx_.values.status_texts[3];
    auto* www_label = LinkLabel(this, "lblWWW", ToQ(www));
    www_label->on_click = [this, www] { OpenAddress(www); };
    auto* oo_label = LinkLabel(this, "lblOpenOffice", QStringLiteral("www.openoffice.org"));
    oo_label->setToolTip(QString::fromLatin1(kOpenOfficeAddress));
    oo_label->on_click = [this] { OpenAddress(kOpenOfficeAddress); };

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(copy);
    text->addWidget(written);
    text->addWidget(www_label);
    text->addSpacing(8);
    text->addWidget(oo_label);
    text->addWidget(pg5);
    auto* top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The filter is a child of this dialog and goes with it. On the override pass, act is false
    // and the handler only claims Ctrl+C; the copy happens on the key-press pass. Any other key or
    // modifier mix, such as Ctrl+Shift+C, is left to the controls.
    new KeyPreview(this, [this](int key, Qt::KeyboardModifiers mods, bool act) {
        if (key != Qt::Key_C || mods != Qt::ControlModifier)
            return false;
        if (act)
            ctx_.dialogs.SetClipboard(ctx_.search_report);
        return true;
    });
}

// Adds a scheme prefix only when the text has no "://", so an address that already names its
// scheme is passed on unchanged.
void AboutWindow::OpenAddress(const std::string& shown) {
    // An empty address is ignored without calling the shell.
    if (shown.empty())
        return;
    // "www.example.com" would be taken for a file name.
    const std::string address = shown.find("://") == std::string::npos ? "https://" + shown : shown;
    // Nothing is shown when the address cannot be opened.
    GShell(address, 10, "", "", "open", nullptr, ctx_.shell);
}

InfoWindow::InfoWindow(AboutContext ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmInfo");
    setWindowTitle(QStringLiteral("KV-Configurator") + QStringLiteral("  Start Info"));
    setModal(true);

    auto* info = new QPlainTextEdit(this);
    info->setObjectName("txbInfo");
    info->setReadOnly(true);
    // A missing path or file leaves text empty, so the window opens with no text rather than
    // failing.
    const std::string ini = NativePath(ctx_.values.kvconfig_ini_path);
    std::string text;
    if (!ini.empty() && FileExists(ini))
        text = ReadIniSection(ini, "StartInfo");
    info->setPlainText(QtDialogs::ToDisplay(text));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("cmdCancel");
    // OK shows the about window modally first and accepts this dialog only after the about window
    // has closed.
    connect(ok, &QPushButton::clicked, this, [this] {
        AboutWindow about(ctx_, this);
        about.exec();
        accept();
    });
    // Cancel rejects at once and never shows the about window.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info, 1);
    layout->addLayout(buttons);
    // A starting size in pixels; the text area takes all the stretch.
    resize(480, 320);
}

}  // namespace kv
