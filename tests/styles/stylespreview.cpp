// Renders the window's controls in each given style sheet to PNG files, to
// look at a style while working on it:
//   styles_preview OUTDIR SHEET...
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "mirrorwindow.h"
#include "platform/lists/currencycombobox.h"
#include "platform/styles/stylepopupbox.h"
#include "platform/styles/styleresource.h"
#include "platform/styles/stylescene.h"

namespace {

QImage Grab(QWidget *widget) { return widget->grab().toImage(); }

// Opens the popup, lets events run so it is laid out and shown, grabs its top-level window so the
// frame is included, then closes it so it cannot cover later captures.
QImage DropDown(QComboBox *box) {
  box->showPopup();
  QApplication::processEvents();
  QWidget *popup = box->view()->window();
  QImage image = popup->grab().toImage();
  box->hidePopup();
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  // This is set before QApplication is built, since the platform is chosen then; an offscreen run
  // needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tavolen::UseBuiltInStyle(app);
  // QApplication has already removed its own options from argc and argv, so only the output folder
  // and the sheets are counted here.
  if (argc < 2) {
    std::fprintf(stderr, "usage: styles_preview OUTDIR [SHEET...]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QStringList sheets;
  for (int i = 2; i < argc; ++i) sheets << QString::fromLocal8Bit(argv[i]);
  // With no sheet given, one pass with an empty name renders the built-in look to builtin.png.
  if (sheets.isEmpty()) sheets << QString();
  for (const QString &file : sheets) {
    // The resource and the window are made anew for each sheet, so nothing carries over from the
    // previous one.
    TStyleResource resource;
    if (!file.isEmpty()) resource.SetFileName(QFileInfo(file).absoluteFilePath());
    TMirrorWindow window;
    TStyleScene scene(window.ControlsScene.get());
    scene.SetStyle(&resource);
    window.ControlsScene->show();
    QApplication::processEvents();
    const QString stem = file.isEmpty() ? QStringLiteral("builtin") : QFileInfo(file).baseName();
    const QImage loaded = Grab(window.ControlsScene.get());
    // The lists are grabbed before focus and loading change the scene.
    const QImage fromList = DropDown(window.CurrencyFromComboBox);
    const QImage styleList = DropDown(window.StylePopupBox->PopupBox());
    window.CurrencyValueEdit->setFocus();
    QApplication::processEvents();
    const QImage focused = Grab(window.ControlsScene.get());
    window.ShowLoading();
    QApplication::processEvents();
    const QImage loading = Grab(window.ControlsScene.get());
    window.Rectangle1->hide();
    window.Rectangle2->hide();
    const QImage disabled = Grab(window.ControlsScene.get());

    // Four scene captures in a row, then the lists; a 300-wide scene with lists 120 and 150 wide
    // gives 1200 + 270 + 50 = 1520.
    const int w = loaded.width() * 4 + fromList.width() + styleList.width() + 50;
    // The taller of the scene capture and the two lists stacked with a 10-pixel gap.
    const int h = std::max({loaded.height(), fromList.height() + styleList.height() + 10});
    QImage sheet(w, h, QImage::Format_ARGB32);
    sheet.fill(Qt::magenta);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage &part : {loaded, focused, loading, disabled}) {
      painter.drawImage(x, 0, part);
      x += part.width() + 10;
    }
    painter.drawImage(x, 0, fromList);
    painter.drawImage(x, fromList.height() + 10, styleList);
    painter.end();
    // baseName drops the folder and every suffix, so a.qss and a.css both write a.png.
    sheet.save(out + QLatin1Char('/') + stem + QStringLiteral(".png"));
    std::printf("%s: %s\n", qPrintable(stem), resource.IsEmpty() ? "no look" : "look");
  }
  return 0;
}
