/*
 * Checks how a style resource reads a style-sheet file, and how a style scene puts the sheet of
 * the resource it holds onto a target widget. SetFileName reads the file at once. If no file of
 * that name exists, the look is kept and only the name is taken. If the file's text gives no look,
 * the resource is emptied and changed is emitted. If the file exists but cannot be opened, a
 * runtime_error naming the absolute path is thrown. The scene follows its resource's changed
 * signal and clears the target when the resource is empty, fails to parse or is destroyed. The
 * last tests load the six styles through StylePathOf, as the window does, including oversized and
 * hostile files measured against kMaxStyleFileSize.
 */
#include "platform/styles/styleresource.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QProxyStyle>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/styles/stylepath.h"
#include "platform/styles/stylescene.h"

namespace {

// The two looks differ only in the button text colour, so ButtonText() tells which one a widget
// shows.
const QString kLook = QStringLiteral("QPushButton { color: #123456; }");
const QString kOtherLook = QStringLiteral("QPushButton { color: #654321; }");

class StyleFiles : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

  QString Path(const char *name) const { return Folder.filePath(QLatin1String(name)); }

  // Truncating lets a second write to the same name replace the content. A failed open is
  // reported, but the test goes on.
  QString Write(const char *name, const QByteArray &text) const {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return Path(name);
  }

  // A resource that holds the look kLook.
  std::unique_ptr<TStyleResource> Holding() const {
    auto resource = std::make_unique<TStyleResource>();
    resource->SetFileName(Write("held.orcastyle", kLook.toUtf8()));
    // Every case built on this resource starts from one known to hold kLook.
    EXPECT_EQ(resource->Sheet(), kLook);
    return resource;
  }

  QTemporaryDir Folder;
};

// The message of the error that SetFileName throws; empty when none.
std::string OpenError(TStyleResource &resource, const QString &name) {
  try {
    resource.SetFileName(name);
  } catch (const std::runtime_error &error) {
    return error.what();
  }
  return {};
}

// The exact message expected for a file that exists but cannot be opened.
std::string Quoted(const QString &path) {
  return "Unable to open file \"" + path.toStdString() + "\"";
}

TEST_F(StyleFiles, ANewResourceIsEmpty) {
  TStyleResource resource;
  EXPECT_TRUE(resource.IsEmpty());
  EXPECT_TRUE(resource.FileName().isEmpty());
}

TEST_F(StyleFiles, ReadsTheFileAtOnceAndTellsOfTheNewLook) {
  TStyleResource resource;
  QSignalSpy changed(&resource, &TStyleResource::changed);
  const QString path = Write("air.orcastyle", kLook.toUtf8());
  resource.SetFileName(path);
  EXPECT_EQ(resource.FileName(), path);
  EXPECT_FALSE(resource.IsEmpty());
  EXPECT_EQ(resource.Sheet(), kLook);
  EXPECT_EQ(changed.count(), 1);

  // Another file replaces the look.
  resource.SetFileName(Write("blend.orcastyle", kOtherLook.toUtf8()));
  EXPECT_EQ(resource.Sheet(), kOtherLook);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(StyleFiles, ReadsTheTextAsUtf8WithoutItsByteOrderMark) {
  TStyleResource resource;
  resource.SetFileName(
      Write("utf8.orcastyle", "\xEF\xBB\xBFQLabel { font-family: \"Caf\xC3\xA9\"; }"));
  EXPECT_EQ(resource.Sheet(), QStringLiteral("QLabel { font-family: \"Caf\u00E9\"; }"));
}

TEST_F(StyleFiles, TheNameItHoldsIsNotReadAgain) {
  TStyleResource resource;
  const QString path = Write("air.orcastyle", kLook.toUtf8());
  resource.SetFileName(path);
  Write("air.orcastyle", kOtherLook.toUtf8());
  // The spy starts after the first load. Setting the same path again must neither read the
  // rewritten file nor emit.
  QSignalSpy changed(&resource, &TStyleResource::changed);
  resource.SetFileName(path);
  EXPECT_EQ(resource.Sheet(), kLook);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(StyleFiles, NoFileOfThatNameLeavesTheResourceAsItWas) {
  struct TCase {
    const char *what;
    QString name;
  };
  // A folder with the style extension counts as no file, just like a missing one.
  QDir(Folder.path()).mkdir(QStringLiteral("folder.orcastyle"));
  const TCase cases[] = {
      {"missing file", Path("missing.orcastyle")},
      {"missing folder", Path("Styles/air.orcastyle")},
      {"a folder of that name", Path("folder.orcastyle")},
      {"empty name", QString()},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    TStyleResource empty;
    EXPECT_NO_THROW(empty.SetFileName(c.name));
    EXPECT_TRUE(empty.IsEmpty());

    const std::unique_ptr<TStyleResource> held = Holding();
    QSignalSpy changed(held.get(), &TStyleResource::changed);
    // A resource that holds a look keeps it and emits nothing, yet it takes the new name.
    EXPECT_NO_THROW(held->SetFileName(c.name));
    EXPECT_EQ(held->FileName(), c.name);
    EXPECT_EQ(held->Sheet(), kLook);
    EXPECT_EQ(changed.count(), 0);
  }
}

// None of these texts gives a look Qt accepts. Unlike a missing file, they drop the look held and
// emit changed.
TEST_F(StyleFiles, TextThatGivesNoLookEmptiesTheResourceSilently) {
  const char *const texts[] = {
      "",
      " \n\t\r\n",
      "QPushButton { color: red",
      "}",
      "{{{",
      "QWidget { color: red } }",
      "\"unterminated",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    const std::unique_ptr<TStyleResource> held = Holding();
    QSignalSpy changed(held.get(), &TStyleResource::changed);
    EXPECT_NO_THROW(held->SetFileName(Write("bad.orcastyle", text)));
    EXPECT_TRUE(held->IsEmpty());
    EXPECT_TRUE(held->Sheet().isEmpty());
    // The scenes that use it must fall back to the built-in look.
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST_F(StyleFiles, WhatQtAcceptsIsALook) {
  const char *const texts[] = {
      "QPushButton { color: red }",
      // Qt takes bare declarations as a rule for every widget.
      "color: red; background: white",
      "/* a look */ QLabel#Text1 { color: #ffffff }",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    TStyleResource resource;
    resource.SetFileName(Write("good.orcastyle", text));
    EXPECT_EQ(resource.Sheet(), QString::fromUtf8(text));
  }
}

TEST(StyleSheetParses, DoesNotDependOnTheLoggingRules) {
  // With every warning category filtered out, StyleSheetParses must still tell the broken sheet
  // from the good one.
  QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
  const bool broken = tavolen::StyleSheetParses(QStringLiteral("QLabel { color: red"));
  const bool good = tavolen::StyleSheetParses(QStringLiteral("QLabel { color: red }"));
  // Removes the filter rules set above before the checks, so a failure leaves later tests
  // unaffected.
  QLoggingCategory::setFilterRules(QString());
  EXPECT_FALSE(broken);
  EXPECT_TRUE(good);
}

QStringList gSeen;
// Appends every message it receives to gSeen. Tests install it around code whose warnings must not
// reach the log.
void Collect(QtMsgType, const QMessageLogContext &, const QString &message) { gSeen << message; }

TEST(StyleSheetParses, GivesTheMessageHandlerBack) {
  const QtMessageHandler previous = qInstallMessageHandler(Collect);
  gSeen.clear();
  tavolen::StyleSheetParses(QStringLiteral("QLabel { color: red"));
  qWarning("after the probe");
  // The previous handler is restored before checking, so a failed expectation does not leave
  // Collect installed.
  qInstallMessageHandler(previous);
  // The probe's own warnings stay out of the log; later ones reach it.
  EXPECT_EQ(gSeen, QStringList{QStringLiteral("after the probe")});
}

// A path that exists but that nobody, root included, can open for reading:
// a socket.
class TSocketFile {
 public:
  // Binding the socket to the path creates the file-system entry. The path and its terminating
  // zero must fit in sun_path; the zero is already there because address starts zero-filled.
  explicit TSocketFile(const QString &path) : FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    EXPECT_LT(static_cast<std::size_t>(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  }
  // Closing leaves the socket entry on disk, and the temporary folder removes it along with
  // everything else.
  ~TSocketFile() { ::close(FFd); }
  TSocketFile(const TSocketFile &) = delete;
  TSocketFile &operator=(const TSocketFile &) = delete;

 private:
  int FFd;
};

TEST_F(StyleFiles, AFileThatCannotBeOpenedRaisesTheOpenError) {
  const QString socketPath = Path("socket.orcastyle");
  const TSocketFile socket(socketPath);
  const QString fifoPath = Path("fifo.orcastyle");
  // A FIFO is another entry that exists but gives no readable file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
  QStringList paths{socketPath, fifoPath};
  // Permissions do not hold root back.
  if (::geteuid() != 0) {
    const QString locked = Write("locked.orcastyle", kOtherLook.toUtf8());
    // Only write permission remains, so opening the file for reading fails for its owner.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    paths << locked;
  }
  for (const QString &path : paths) {
    SCOPED_TRACE(path.toStdString());
    const std::unique_ptr<TStyleResource> held = Holding();
    QSignalSpy changed(held.get(), &TStyleResource::changed);
    // A FIFO without a writer must not hang the start either.
    EXPECT_EQ(OpenError(*held, path), Quoted(path));
    EXPECT_EQ(held->Sheet(), kLook);
    EXPECT_EQ(changed.count(), 0);
    // As with a missing file, the name is taken even though the look is kept.
    EXPECT_EQ(held->FileName(), path);
  }
}

TEST_F(StyleFiles, TheOpenErrorNamesTheFullPathOfARelativeName) {
  const TSocketFile socket(Path("socket.orcastyle"));
  const QString previous = QDir::currentPath();
  // The relative name is resolved against the current folder, which is moved to the test folder
  // for this one call and restored before checking.
  ASSERT_TRUE(QDir::setCurrent(Folder.path()));
  TStyleResource resource;
  const std::string message = OpenError(resource, QStringLiteral("socket.orcastyle"));
  QDir::setCurrent(previous);
  EXPECT_EQ(message,
            Quoted(QDir(Folder.path()).absoluteFilePath(QStringLiteral("socket.orcastyle"))));
}

// ---- The scene

class Scene : public StyleFiles {
 protected:
  void SetUp() override {
    StyleFiles::SetUp();
    Button = new QPushButton(&Target);
    // Air and Blend are loaded once for each test. Empty is never given a file.
    Air.SetFileName(Write("air.orcastyle", kLook.toUtf8()));
    Blend.SetFileName(Write("blend.orcastyle", kOtherLook.toUtf8()));
  }

  QColor ButtonText() {
    // Polishing applies any pending sheet, so the palette read reflects the look now on Target.
    Button->ensurePolished();
    return Button->palette().color(QPalette::ButtonText);
  }

  QWidget Target;
  QPushButton *Button = nullptr;
  TStyleResource Air, Blend, Empty;
};

TEST_F(Scene, ASwitchAppliesTheLookToTheTargetAndItsControlsAtOnce) {
  TStyleScene scene(&Target);
  EXPECT_EQ(scene.Style(), nullptr);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  scene.SetStyle(&Air);
  EXPECT_EQ(scene.Style(), &Air);
  EXPECT_EQ(Target.styleSheet(), kLook);
  EXPECT_EQ(ButtonText(), QColor(0x12, 0x34, 0x56));
  scene.SetStyle(&Blend);
  EXPECT_EQ(Target.styleSheet(), kOtherLook);
  EXPECT_EQ(ButtonText(), QColor(0x65, 0x43, 0x21));
}

TEST_F(Scene, AnEmptyResourceShowsTheBuiltInLook) {
  TStyleScene scene(&Target);
  const QColor builtIn = ButtonText();
  scene.SetStyle(&Air);
  scene.SetStyle(&Empty);
  EXPECT_EQ(scene.Style(), &Empty);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  EXPECT_EQ(ButtonText(), builtIn);
}

TEST_F(Scene, TheResourceItHoldsChangesNothing) {
  TStyleScene scene(&Target);
  scene.SetStyle(&Air);
  // Whatever stands on the target now was not put there by a new switch.
  Target.setStyleSheet(kOtherLook);
  // Setting the resource already held does nothing, so the sheet written directly on Target
  // survives.
  scene.SetStyle(&Air);
  EXPECT_EQ(Target.styleSheet(), kOtherLook);
}

TEST_F(Scene, ANewLookOfItsResourceIsAppliedAgain) {
  TStyleScene scene(&Target);
  scene.SetStyle(&Air);
  // The scene follows Air's changed signal. A new look reaches Target at once, and an unclosed
  // rule clears it.
  Air.SetFileName(Write("air2.orcastyle", kOtherLook.toUtf8()));
  EXPECT_EQ(Target.styleSheet(), kOtherLook);
  Air.SetFileName(Write("air3.orcastyle", "QPushButton {"));
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  // A resource no longer in use changes nothing.
  scene.SetStyle(&Blend);
  Air.SetFileName(Write("air4.orcastyle", kLook.toUtf8()));
  EXPECT_EQ(Target.styleSheet(), kOtherLook);
}

TEST_F(Scene, ALookQtCannotParseComesOffTheTargetQuietly) {
  TStyleResource broken;
  broken.SetFileName(Write("broken.orcastyle", "QPushButton { color: #123456"));
  TStyleScene scene(&Target);
  const QColor builtIn = ButtonText();
  scene.SetStyle(&Air);
  const QtMessageHandler previous = qInstallMessageHandler(Collect);
  gSeen.clear();
  // Checked by being set on the target: nothing is checked before.
  scene.SetStyle(&broken);
  qWarning("after the look");
  qInstallMessageHandler(previous);
  EXPECT_EQ(gSeen, QStringList{QStringLiteral("after the look")});
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  // The failed parse empties the resource itself, not only the target.
  EXPECT_TRUE(broken.IsEmpty());
  EXPECT_EQ(ButtonText(), builtIn);
  // Checked once: set again, it still gives the built-in look.
  scene.SetStyle(&Air);
  scene.SetStyle(&broken);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
}

TEST_F(Scene, AResourceThatGoesLeavesTheBuiltInLook) {
  TStyleScene scene(&Target);
  {
    TStyleResource passing;
    passing.SetFileName(Write("passing.orcastyle", kLook.toUtf8()));
    scene.SetStyle(&passing);
    EXPECT_EQ(Target.styleSheet(), kLook);
  }
  // Destroying the held resource resets the scene to no style and clears the target.
  EXPECT_EQ(scene.Style(), nullptr);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
}

TEST_F(Scene, ANewTargetTakesTheLookOverFromTheOldOne) {
  TStyleScene scene;
  scene.SetStyle(&Air);
  // A target set after the style gets the sheet at once. Moving to another target clears the old
  // one.
  scene.SetTarget(&Target);
  EXPECT_EQ(Target.styleSheet(), kLook);
  QWidget other;
  scene.SetTarget(&other);
  EXPECT_EQ(other.styleSheet(), kLook);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
}

// The six styles as the window loads them, from the folder beside a program
// in the test's folder, and switched as the window switches them.
class SixStyles : public Scene {
 protected:
  void Load() {
    const char *const stems[] = {"air", "blend", "default", "extreme", "modern", "vista"};
    // The program is 'conv' in the test folder, so each stem resolves to Styles/<stem>.orcastyle
    // there, in list order.
    const QString program = Path("conv");
    for (std::size_t i = 0; i < Styles.size(); ++i)
      Styles[i].SetFileName(tavolen::StylePathOf(program, QLatin1String(stems[i])));
  }
  void Pick(int index) {
    // Null from StyleForIndex leaves the scene as it is, as in the window's handler.
    if (TStyleResource *style = tavolen::StyleForIndex(Pointers(), index))
      SceneStyle.SetStyle(style);
  }
  std::array<TStyleResource *, 6> Pointers() {
    std::array<TStyleResource *, 6> pointers{};
    for (std::size_t i = 0; i < Styles.size(); ++i) pointers[i] = &Styles[i];
    return pointers;
  }

  std::array<TStyleResource, 6> Styles;
  // Declared after Styles, so it is destroyed before the resources it may hold. Target, from the
  // base class, already exists when this is built.
  TStyleScene SceneStyle{&Target};
};

TEST_F(SixStyles, WithoutStyleFilesEveryPickKeepsTheBuiltInLook) {
  SceneStyle.SetStyle(&Styles[5]);
  Load();
  // With no Styles folder every resource stays empty, so each pick, from 5 round to 5, leaves no
  // sheet.
  for (int index : {5, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(index);
    Pick(index);
    EXPECT_TRUE(Target.styleSheet().isEmpty());
  }
}

TEST_F(SixStyles, OnlyTheVistaFileMissing) {
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("Styles")));
  Write("Styles/air.orcastyle", kLook.toUtf8());
  // The scene holds the still-empty Vista resource before the files are read, as the window does.
  SceneStyle.SetStyle(&Styles[5]);
  Load();
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  Pick(0);
  EXPECT_EQ(Target.styleSheet(), kLook);
  Pick(5);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
}

TEST_F(SixStyles, TheVistaFileGivesTheFirstLookAsItIsRead) {
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("Styles")));
  Write("Styles/vista.orcastyle", kOtherLook.toUtf8());
  SceneStyle.SetStyle(&Styles[5]);
  EXPECT_TRUE(Target.styleSheet().isEmpty());
  Load();
  // Loading fills Styles[5], and its changed signal brings the look to Target with no further
  // pick.
  EXPECT_EQ(Target.styleSheet(), kOtherLook);
}

// Repeats unit as many whole times as fit, so the result can be shorter than size by less than one
// unit. For example, '\\41 ' is 4 bytes, so a size of 10 gives 8 bytes.
QByteArray Repeated(const QByteArray &unit, qint64 size) {
  QByteArray text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

// A valid look padded with a comment to the given size.
QByteArray LookOfSize(qint64 size) {
  QByteArray text = kLook.toUtf8() + "/*";
  text += QByteArray(size - text.size() - 2, 'x');
  return text + "*/";
}

TEST_F(SixStyles, HugeOrHostileFilesGiveTheBuiltInLookQuietly) {
  constexpr qint64 kLimit = tavolen::kMaxStyleFileSize;
  QByteArray binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  QByteArray random(kLimit, '\0');
  std::uint32_t state = 12345;
  // A fixed seed, so the same bytes are produced on every run.
  for (char &c : random) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const struct {
    const char *name;
    QByteArray text;
    qint64 sparseSize;  // > 0: a file of this size with nothing written
  } files[] = {
      // Over the limit: not read at all.
      {"16 GiB, sparse", {}, qint64(1) << 34},
      {"one byte over the limit", {}, kLimit + 1},
      {"a look one byte over the limit", LookOfSize(kLimit + 1), 0},
      // At the limit: read, and whatever Qt makes of it changes no control.
      {"escapes at the limit", Repeated("\\41 ", kLimit), 0},
      {"escapes in a rule at the limit",
       "QWidget { color: " + Repeated("\\41 ", kLimit - 20) + "}", 0},
      {"deep braces at the limit",
       "QWidget " + QByteArray((kLimit - 8) / 2, '{') + QByteArray((kLimit - 8) / 2, '}'), 0},
      {"random bytes at the limit", random, 0},
      {"a binary", binary, 0},
  };
  const QColor builtIn = ButtonText();
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("Styles")));
  Write("Styles/blend.orcastyle", kLook.toUtf8());
  for (const auto &file : files) {
    SCOPED_TRACE(file.name);
    const QString air = Write("Styles/air.orcastyle", file.text);
    if (file.sparseSize > 0) {
      // Resizing after the write extends the file without writing its bytes, so the 16 GiB case
      // takes no real disk space where sparse files are supported.
      ASSERT_TRUE(QFile::resize(air, file.sparseSize));
    }
    std::array<TStyleResource, 6> styles;
    TStyleScene scene(&Target);
    const char *const stems[] = {"air", "blend", "default", "extreme", "modern", "vista"};
    for (std::size_t i = 0; i < styles.size(); ++i)
      EXPECT_NO_THROW(
          styles[i].SetFileName(tavolen::StylePathOf(Path("conv"), QLatin1String(stems[i]))));
    // Only files over the limit are required to give an empty resource. At the limit, whatever is
    // read must still leave the button's colour unchanged.
    if (file.text.size() > kLimit || file.sparseSize > kLimit) {
      EXPECT_TRUE(styles[0].IsEmpty());
    }
    scene.SetStyle(&styles[0]);
    EXPECT_EQ(ButtonText(), builtIn);
    // blend.orcastyle holds kLook, so this proves the scene still applies looks after the hostile
    // one.
    scene.SetStyle(&styles[1]);
    EXPECT_EQ(ButtonText(), QColor(0x12, 0x34, 0x56)) << "the next style still works";
  }
}

TEST_F(StyleFiles, ALookAtTheLimitIsRead) {
  TStyleResource resource;
  resource.SetFileName(Write("limit.orcastyle", LookOfSize(tavolen::kMaxStyleFileSize)));
  // Exactly kMaxStyleFileSize bytes are read in full, padding comment included.
  EXPECT_EQ(resource.Sheet().toUtf8(), LookOfSize(tavolen::kMaxStyleFileSize));
}

TEST(BuiltInStyle, IsFusionWithItsOwnColours) {
  auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  tavolen::UseBuiltInStyle(*application);
  // Fusion under the style that places the combo boxes' lists.
  auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->baseStyle()->name(), QStringLiteral("fusion"));
  // The application palette must be the style's standard one.
  EXPECT_EQ(QApplication::palette(), QApplication::style()->standardPalette());
}

TEST(StyleForIndex, MapsTheSixPositionsAndNothingElse) {
  TStyleResource air, blend, standard, extreme, modern, vista;
  const std::array<TStyleResource *, 6> styles{&air, &blend, &standard, &extreme, &modern, &vista};
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(tavolen::StyleForIndex(styles, index), styles[static_cast<std::size_t>(index)]);
  }
  // Positions 0 to 5 map to the entries in order. Anything else, the int extremes included, gives
  // null.
  for (int index : {-1, -4, 6, 9, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(tavolen::StyleForIndex(styles, index), nullptr);
  }
}

}  // namespace
