#include "../app/AppTestSupport.h"
#include "ConvertTabFixture.h"

#include "AppTab.h"
#include "Card.h"
#include "CardDropTarget.h"
#include "ConvertStatusBar.h"
#include "ConvertToolbar.h"
#include "DropArea.h"
#include "ElidedLabel.h"
#include "FFmpegInstallSheet.h"
#include "FFmpegLocator.h"
#include "FFmpegProbes.h"
#include "PreferencesView.h"
#include "QueueRow.h"
#include "QueueSection.h"
#include "RootView.h"
#include "Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace caddora;
using namespace Qt::StringLiterals;
using convert::ConvertRunner;
using convert_tab::ConvertView;
using convert_tab::PresetCard;
using core::Preset;
using Kind = PresetCard::Kind;

namespace {

// Shown means not hidden by the view; the window itself need not be on screen.
bool shown(const QWidget *widget)
{
    // A null widget counts as not shown, so a missing child fails the check instead of being
    // dereferenced.
    return widget && !widget->isHidden();
}

QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    if (const auto *elided = qobject_cast<const ui::ElidedLabel *>(label))
        return elided->fullText();
    return label ? label->text() : u"<none>"_s;
}

QPushButton *button(const QWidget *root, const QString &name)
{
    // Gives null when no button has that name.
    return root->findChild<QPushButton *>(name);
}

QComboBox *picker(ConvertView &view, Kind kind)
{
    // The first combo box named "picker" under the card of that kind.
    return view.card(kind)->findChild<QComboBox *>(u"picker"_s);
}

QStringList rowsOf(QComboBox *box)
{
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << box->itemText(i);
    return rows;
}

// The style sheet colour of a label.
bool hasColor(const QLabel *label, const QColor &color)
{
    // Checks the label's style sheet for the css text of the colour; it does not look at the
    // rendered colour.
    return label->styleSheet().contains(ui::Caddora::css(color));
}

// "id:kind" entries.
QList<Preset> scripts(const QStringList &entries)
{
    // Each "id:kind" entry becomes a preset with that id, that kind and the id upper-cased as its
    // name; e.g. "tp-a:truepeak" gives id "tp-a", kind "truepeak", name "TP-A".
    QList<Preset> presets;
    for (const QString &entry : entries) {
        Preset preset;
        preset.id = entry.section(u':', 0, 0);
        // section from 1 keeps everything after the first colon, spaces and all, so "c:audio "
        // keeps its trailing space as part of the kind.
        preset.kind = entry.section(u':', 1);
        preset.name = preset.id.toUpper();
        presets << preset;
    }
    return presets;
}

QString kindName(Kind kind)
{
    // One name per Kind, in the enum's order, because the array is indexed by the Kind's integer
    // value.
    static const char *names[] = {"video",   "audio",     "normalise",   "truepeak",
                                  "downmix", "splitMono", "combineMono", "videoNormalise"};
    return QString::fromLatin1(names[int(kind)]);
}

// "video=v1 truepeak=tp", the shown cards with the id of their script.
QString cardsOf(const ConvertView &view)
{
    // Dereferences presetFor, so every shown card is expected to have a script.
    QStringList cards;
    for (Kind kind : view.shownCards())
        cards << kindName(kind) + u'=' + view.presetFor(kind)->id;
    return cards.join(u' ');
}

QStringList fileNames(const QList<ConvertRunner::QueueItem> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item.fileName();
    return names;
}

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestConvertView : public QObject
{
    Q_OBJECT

    test::ConvertTabFixture f;

    // The fixture owns the view and its runner; these forward to it.
    ConvertView &view() { return f.view(); }
    ConvertRunner &runner() { return f.runner(); }
    QWidget *child(const QString &name) { return view().findChild<QWidget *>(name); }
    // The toolbar, the card grid and the queue card, which the tab shows only while signed in.
    QList<QWidget *> connectedPieces()
    {
        return {view().toolbar(), child(u"cardGrid"_s), child(u"queueCard"_s)};
    }
    bool runToEnd(int timeout = 20000)
    {
        // Polls until the runner is idle; 20 s by default, which leaves time for a real ffmpeg
        // conversion.
        return QTest::qWaitFor([this] { return !runner().isRunning(); }, timeout);
    }

private Q_SLOTS:
    void init()
    {
        // Runs before f.start() in each test.
        test::failWhenProcessDestroyedRunning();
        QVERIFY(f.start());
    }
    // Drops the view before the store and the service, since the view was built on the store.
    void cleanup() { f.stop(); }

    // Signed out only the hint shows; signed in, the stand-in's scripts fill the eight cards.
    void standInScriptsFillTheCards()
    {
        // Appears before signing in, so the test sees the signed-out state first.
        view().appear();
        QVERIFY(shown(child(u"signInHint"_s)));
        for (QWidget *piece : connectedPieces())
            QVERIFY(!shown(piece));
        QCOMPARE(textOf(view().statusBar(), u"statusText"_s),
                 u"Sign in from the top-right connection menu to fetch the conversion scripts."_s);

        QVERIFY(f.signIn());
        QVERIFY(!shown(child(u"signInHint"_s)));
        for (QWidget *piece : connectedPieces())
            QVERIFY(shown(piece));
        QCOMPARE(cardsOf(view()),
                 u"video=video-h264 audio=audio-m4a normalise=normalise-23lufs truepeak=truepeak "
                 "downmix=downmix-stereo splitMono=split-mono combineMono=combine-mono "
                 "videoNormalise=normalise-video-14lkfs"_s);

        struct Expected
        {
            Kind kind;
            QString title;
            QString dropTitle;
            QString hint;
        };
        const QList<Expected> expected{
            {Kind::video, u"VIDEO"_s, u"Drag and drop video files here"_s,
             u"mp4 · mov · m4v · mkv · avi · webm"_s},
            {Kind::audio, u"AAC Audio (M4A)"_s, u"Drag and drop any files with audio here"_s,
             u"any audio · converted locally"_s},
            {Kind::normalise, u"Normalize to LUFS"_s, u"Drag and drop WAV files here"_s,
             u"wav · normalized locally"_s},
            {Kind::truepeak, u"True Peak Normalize"_s, u"Drag and drop WAV files here"_s,
             u"wav · normalized locally"_s},
            {Kind::downmix, u"5.1 → Stereo"_s, u"Drag and drop 5.1 ZIP files here"_s,
             u"zip of .L .R .C .LFE .Ls .Rs WAV stems"_s},
            {Kind::splitMono, u"Split to Mono Stems"_s,
             u"Drag and drop interleaved WAV files here"_s, u"wav · split locally"_s},
            {Kind::combineMono, u"Combine Mono Stems"_s, u"Drop any stem here (.L.wav, .R.wav …)"_s,
             u"wav · combined locally"_s},
            {Kind::videoNormalise, u"Video Normalize −14 LKFS"_s,
             u"Drag and drop video files here"_s, u"audio normalised · video passthrough"_s},
        };
        // The test expects three columns filled row by row: index i sits at column i % 3, row i /
        // 3, e.g. truepeak (i = 3) at column 0, row 1, and videoNormalise (i = 7) at column 1, row
        // 2.
        auto *grid = child(u"cardGrid"_s)->findChild<QGridLayout *>();
        for (int i = 0; i < expected.size(); ++i) {
            const Expected &card = expected[i];
            PresetCard *shownCard = view().card(card.kind);
            QCOMPARE(shownCard->title(), card.title);
            QCOMPARE(textOf(shownCard, u"dropTitle"_s), card.dropTitle);
            QCOMPARE(textOf(shownCard, u"dropHint"_s), card.hint);
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(view().cardTarget(card.kind)), &row, &column, &rows,
                                  &columns);
            QCOMPARE(QPoint(column, row), QPoint(i % 3, i / 3));
        }
        QCOMPARE(textOf(view().card(Kind::audio), u"summary"_s), u"AAC 256 kb/s · stereo · M4A"_s);

        // Both picks came with the first list; the true-peak target starts at −1.
        QCOMPARE(rowsOf(picker(view(), Kind::video)),
                 QStringList({u"H.264 MP4"_s, u"ProRes 422 HQ"_s, u"DNxHR HQ"_s}));
        QCOMPARE(picker(view(), Kind::video)->currentIndex(), 0);
        QCOMPARE(picker(view(), Kind::normalise)->currentIndex(), 0);
        const QStringList targets = rowsOf(picker(view(), Kind::truepeak));
        // 21 rows from −20 to 0 in steps of one, so a target's row is its value plus 20; −1 is row
        // 19.
        QCOMPARE(targets.size(), 21);
        QCOMPARE(targets.front(), u"−20"_s);
        QCOMPARE(targets.back(), u"0"_s);
        QCOMPARE(picker(view(), Kind::truepeak)->currentText(), u"−1"_s);
        QCOMPARE(textOf(view().card(Kind::truepeak), u"appliedLine"_s),
                 u"−1 dBTP · no limiter · source format preserved"_s);
    }

    // The video-kind script whose id is normalise-video-14lkfs fills the videoNormalise card, not
    // the video card; in the third row that id fills both loudness cards while kind normalise, and
    // a video script with "normalise" in its id is no CODEC choice; kinds must match exactly, case
    // and spaces included.
    void cardsFollowTheScriptKinds_data()
    {
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<QString>("cards");
        QTest::newRow("every kind once")
            << QStringList{u"v:video"_s,        u"m:audio"_s,
                           u"n:normalise"_s,    u"t:truepeak"_s,
                           u"d:downmix"_s,      u"s:split-mono"_s,
                           u"c:combine-mono"_s, u"normalise-video-14lkfs:video"_s}
            << u"video=v audio=m normalise=n truepeak=t downmix=d splitMono=s combineMono=c "
               "videoNormalise=normalise-video-14lkfs"_s;
        QTest::newRow("the first of two true-peak scripts")
            << QStringList{u"tp-a:truepeak"_s, u"tp-b:truepeak"_s} << u"truepeak=tp-a"_s;
        QTest::newRow("no CODEC choice with normalise in its id")
            << QStringList{u"video-normalise-x:video"_s, u"normalise-video-14lkfs:normalise"_s,
                           u"v1:video"_s}
            << u"video=v1 normalise=normalise-video-14lkfs "
               "videoNormalise=normalise-video-14lkfs"_s;
        QTest::newRow("kinds compared exactly")
            << QStringList{u"a:Video"_s, u"b:TRUEPEAK"_s, u"c:audio "_s} << QString();
        QTest::newRow("no scripts") << QStringList() << QString();
    }
    void cardsFollowTheScriptKinds()
    {
        QFETCH(QStringList, presets);
        QFETCH(QString, cards);
        f.store().setPresets(scripts(presets));
        QCOMPARE(cardsOf(view()), cards);
        // Absent cards leave no gap in the grid.
        auto *grid = child(u"cardGrid"_s)->findChild<QGridLayout *>();
        // Each shown card takes one grid item and an absent one takes none.
        QCOMPARE(grid->count(), view().shownCards().size());
    }

    void picksAreRevalidated()
    {
        const QList<Preset> first =
            scripts({u"v1:video"_s, u"v2:video"_s, u"n1:normalise"_s, u"n2:normalise"_s});
        // A tab that appears with the list in place takes the first CODEC and no loudness pick.
        f.store().setPresets(first);
        // Built after setPresets, so it meets the list at appear() instead of through a store
        // change.
        ConvertView late(f.store());
        late.appear();
        QCOMPARE(late.selectedVideoCodecID(), u"v1"_s);
        QCOMPARE(late.selectedNormaliseID(), std::nullopt);
        // No row is selected while the card still runs the first loudness script.
        QCOMPARE(picker(late, Kind::normalise)->currentIndex(), -1);
        QCOMPARE(late.presetFor(Kind::normalise)->id, u"n1"_s);

        // The pickers set the picks and so the scripts behind the cards.
        Q_EMIT picker(view(), Kind::video)->activated(1);
        Q_EMIT picker(view(), Kind::normalise)->activated(1);
        QCOMPARE(view().presetFor(Kind::video)->id, u"v2"_s);
        QCOMPARE(view().presetFor(Kind::normalise)->id, u"n2"_s);

        // v2 stays picked while any script has its id; n2 goes with the last loudness script.
        f.store().setPresets(scripts({u"v1:video"_s, u"v2:audio"_s, u"n1:normalise"_s}));
        QCOMPARE(view().selectedVideoCodecID(), u"v2"_s);
        // v2 is now an audio script, so the video card falls back to the first video script and
        // its picker selects no row.
        QCOMPARE(view().presetFor(Kind::video)->id, u"v1"_s);
        QCOMPARE(picker(view(), Kind::video)->currentIndex(), -1);
        // n2 left the list, so the pick moves to n1, shown by its upper-cased name.
        QCOMPARE(view().selectedNormaliseID(), u"n1"_s);
        QCOMPARE(picker(view(), Kind::normalise)->currentText(), u"N1"_s);

        // v2 is gone as well, so the pick becomes the only video script; no loudness script leaves
        // no loudness pick.
        f.store().setPresets(scripts({u"v3:video"_s}));
        QCOMPARE(view().selectedVideoCodecID(), u"v3"_s);
        QCOMPARE(view().selectedNormaliseID(), std::nullopt);
    }

    void truePeakTarget_data()
    {
        // An empty optional leaves the picker untouched, so the default target applies.
        QTest::addColumn<std::optional<int>>("chosen"); // none: the default
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("target");
        QTest::newRow("default") << std::optional<int>() << u"−1"_s << u"_TP-1"_s << -1.0;
        QTest::newRow("−3") << std::optional(-3) << u"−3"_s << u"_TP-3"_s << -3.0;
        // Choosing 0 applies −0.1, both in the label and in the suffix.
        QTest::newRow("0 stands for −0.1") << std::optional(0) << u"−0.1"_s << u"_TP-0.1"_s << -0.1;
        QTest::newRow("lowest") << std::optional(-20) << u"−20"_s << u"_TP-20"_s << -20.0;
    }
    void truePeakTarget()
    {
        QFETCH(std::optional<int>, chosen);
        QFETCH(QString, applied);
        QFETCH(QString, suffix);
        QFETCH(double, target);
        QList<Preset> presets = scripts({u"truepeak:truepeak"_s});
        presets.front().suffix = u"_TP"_s;
        f.store().setPresets(presets);
        // With Auto start off enqueue only queues, so the item can be read before any run.
        view().setAutoStart(false);
        if (chosen)
            Q_EMIT picker(view(), Kind::truepeak)->activated(*chosen + 20);

        QCOMPARE(view().tpAppliedLabel(), applied);
        QCOMPARE(textOf(view().card(Kind::truepeak), u"appliedLine"_s),
                 applied + u" dBTP · no limiter · source format preserved"_s);
        view().enqueue({url(f.file(u"mix.wav"_s))}, presets.front());
        QCOMPARE(runner().items().size(), 1);
        QCOMPARE(runner().items().front().targetTP, std::optional(target));
        // The suffix is the preset's "_TP" followed by the applied target, e.g. "_TP-3" for −3.
        QCOMPARE(runner().items().front().suffixOverride, std::optional(suffix));
    }

    // A drop goes through the card's collector: what each kind keeps of one folder.
    void dropQueuesThroughTheScanner_data()
    {
        // The folder holds the files made at the start of the test; audio keeps d.xyz but no card
        // keeps notes.txt or ._a.wav, e.flac is found in a subfolder, b.MOV matches despite its
        // case, and downmix keeps only c.zip.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("audio: all but junk")
            << Kind::audio << u"audio-m4a"_s
            << QStringList{u"a.wav"_s, u"b.MOV"_s, u"d.xyz"_s, u"e.flac"_s};
        QTest::newRow("true peak: media")
            << Kind::truepeak << u"truepeak"_s << QStringList{u"a.wav"_s, u"b.MOV"_s, u"e.flac"_s};
        QTest::newRow("downmix: ZIP archives")
            << Kind::downmix << u"downmix-stereo"_s << QStringList{u"c.zip"_s};
        // The drop key of the video card is "video", not its script id video-h264.
        QTest::newRow("video: media, keyed by the card")
            << Kind::video << u"video"_s << QStringList{u"a.wav"_s, u"b.MOV"_s, u"e.flac"_s};
    }
    void dropQueuesThroughTheScanner()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, key);
        QFETCH(QStringList, queued);
        QVERIFY(f.signIn());
        view().setAutoStart(false);
        // Empty files; only names and the folder structure matter to the collector.
        for (const QString &name : {u"a.wav"_s, u"b.MOV"_s, u"c.zip"_s, u"notes.txt"_s, u"d.xyz"_s,
                                    u"._a.wav"_s, u"sub/e.flac"_s})
            f.file(u"drop/"_s + name);
        // A synthetic drag needs the tab shown and active for the target to accept it.
        QVERIFY(f.showActive());

        convert_tab::CardDropTarget *target = view().cardTarget(kind);
        convert_tab::DropArea *area = view().card(kind)->dropArea();
        const auto mime = test::fileDrag({f.folder() + u"/drop"_s});
        test::SyntheticDrag drag(target, mime.get());
        const QPoint middle = target->rect().center();
        QVERIFY(drag.enter(middle));
        // While hovering, the view reports a drop in progress for the card's key and its drop area
        // highlights; leaving clears the highlight.
        QVERIFY(view().isDropping(key));
        QVERIFY(area->isDropping());
        drag.leave();
        QVERIFY(!area->isDropping());
        QVERIFY(drag.enter(middle));
        QVERIFY(drag.drop(middle));
        QVERIFY(!view().isDropping(key));
        QVERIFY(!area->isDropping());

        QCOMPARE(fileNames(runner().items()), queued);
        // The count sets the wording, e.g. 3 gives "3 files added to the queue." and 1 gives "1
        // file added to the queue.".
        QCOMPARE(runner().statusLine(), QString::number(queued.size()) +
                                            (queued.size() == 1 ? u" file added to the queue."_s
                                                                : u" files added to the queue."_s));
        // Auto start is off, so the queue waits.
        QVERIFY(!runner().isRunning());
        QCOMPARE(area->rowCount(), queued.size());
        QVERIFY(shown(button(view().card(kind), u"clearCard"_s)));
        // Rows of one card never show on another.
        const Kind other = kind == Kind::audio ? Kind::truepeak : Kind::audio;
        QCOMPARE(view().card(other)->dropArea()->rowCount(), 0);
    }

    void dropOnTheHiddenTab_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("webTabShown");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("routed");
        // A shown tab queues whatever the web flag says; a hidden one hands the drop on only when
        // the fixture reports the web tab shown, and otherwise refuses it.
        QTest::newRow("shown tab queues, web flag or not") << true << true << true << 1 << 0;
        QTest::newRow("hidden tab, web tab shown: routed") << false << true << true << 0 << 1;
        QTest::newRow("hidden tab, no web tab: refused") << false << false << false << 0 << 0;
    }
    void dropOnTheHiddenTab()
    {
        QFETCH(bool, active);
        QFETCH(bool, webTabShown);
        QFETCH(bool, taken);
        QFETCH(int, queued);
        QFETCH(int, routed);
        QVERIFY(f.signIn());
        view().setAutoStart(false);
        view().setActive(active);
        f.webTabShown = webTabShown;
        const QString wav = f.file(u"a.wav"_s);
        // One local file and one web URL; the web URL is never queued or routed.
        const QList<QUrl> dropped{url(wav), QUrl(u"https://example.com/b.wav"_s)};

        // performDrop skips the drag events, so only the active flag and the route decide the
        // answer.
        QCOMPARE(view().cardTarget(Kind::truepeak)->performDrop(dropped), taken);
        QCOMPARE(runner().items().size(), queued);
        QCOMPARE(f.routed.size(), routed);
        if (routed)
            QCOMPARE(f.routed.front(), QList<QUrl>{url(wav)}); // file URLs only
        QVERIFY(!view().isDropping(u"truepeak"_s));
    }

    void fileChoosersQueueWhatWasChosen()
    {
        QVERIFY(f.signIn());
        view().setAutoStart(false);
        PresetCard *video = view().card(Kind::video);
        PresetCard *downmix = view().card(Kind::downmix);

        // The fixture starts with no file answer and no folder answer, which the tab treats as
        // cancelled dialogs.
        button(video, u"chooseFiles"_s)->click();  // cancelled
        button(video, u"chooseFolder"_s)->click(); // cancelled
        QVERIFY(runner().items().isEmpty());
        // offeredFilters records each file dialog's filter; the first is the video card's, which
        // lists media but no ZIP.
        QVERIFY(f.offeredFilters.front().contains(u"*.mp4"_s));
        QVERIFY(f.offeredFilters.front().contains(u"*.wav"_s));
        QVERIFY(!f.offeredFilters.front().contains(u"*.zip"_s));

        // notes.txt is passed over, and the one queued file takes the video card's script.
        f.filesAnswer = {url(f.file(u"clip.mov"_s)), url(f.file(u"notes.txt"_s))};
        button(video, u"chooseFiles"_s)->click();
        QCOMPARE(fileNames(runner().items()), QStringList{u"clip.mov"_s});
        QCOMPARE(runner().items().front().presetID, u"video-h264"_s);

        // The downmix card offers ZIP archives too, and its folder walk keeps only them.
        f.filesAnswer.clear();
        button(downmix, u"chooseFiles"_s)->click();
        QVERIFY(f.offeredFilters.back().contains(u"*.zip"_s));
        // The ZIP sits two folders deep and the WAV beside it, so the walk is recursive and
        // filters by type.
        f.file(u"stems/deep/five.zip"_s);
        f.file(u"stems/six.wav"_s);
        f.folderAnswer = url(f.folder() + u"/stems"_s);
        button(downmix, u"chooseFolder"_s)->click();
        // items with a script id returns only the items queued for that script.
        QCOMPARE(fileNames(runner().items(u"downmix-stereo"_s)), QStringList{u"five.zip"_s});
    }

    // Auto start runs the queue after a drop only when ffmpeg is known; otherwise files wait
    // for the Convert button (Auto start off) or for ffmpeg.
    void autoStart_data()
    {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<bool>("ffmpegKnown");
        // Four rows cover both settings of Auto start with ffmpeg found or missing.
        QTest::newRow("on") << true << true;
        QTest::newRow("on, ffmpeg missing") << true << false;
        QTest::newRow("off") << false << true;
        QTest::newRow("off, ffmpeg missing") << false << false;
    }
    void autoStart()
    {
        QFETCH(bool, autoStart);
        QFETCH(bool, ffmpegKnown);
        // Cleared before sign-in and appear, so the lookup reports no ffmpeg from the start.
        if (!ffmpegKnown)
            f.ffmpeg.reset();
        QVERIFY(f.signIn());
        view().appear();
        auto *toggle = view().toolbar()->findChild<QCheckBox *>(u"autoStart"_s);
        // On by default because start() reset the user defaults.
        QVERIFY(toggle->isChecked()); // on unless set otherwise
        if (!autoStart)
            toggle->click();
        QCOMPARE(view().autoStart(), autoStart);
        if (!autoStart) // stored at once
            QCOMPARE(core::UserDefaults::standard().optionalBool(u"autoStartConvert"_s),
                     std::optional(false));
        const QString wav = f.tone(u"song.wav"_s);

        view().enqueue({url(wav)}, *view().m4aPreset());
        // A run starts only when both Auto start is on and ffmpeg is known.
        QCOMPARE(runner().isRunning(), autoStart && ffmpegKnown);
        QPushButton *convert = button(view().toolbar(), u"convert"_s);
        QCOMPARE(shown(convert), !autoStart);
        // Convert needs ffmpeg and an idle runner.
        QCOMPARE(convert->isEnabled(), ffmpegKnown && !runner().isRunning());
        QCOMPARE(shown(button(view().toolbar(), u"installFFmpeg"_s)), !ffmpegKnown);
        if (!autoStart && ffmpegKnown)
            convert->click();
        // Without ffmpeg the item stays pending and nothing further can happen.
        if (!ffmpegKnown) {
            QVERIFY(runner().items().front().isPending());
            return;
        }
        QVERIFY(runner().isRunning());
        QVERIFY(runToEnd());
        QCOMPARE(runner().items().front().succeeded, std::optional(true));
        // The M4A is written beside the source with the source's base name.
        QVERIFY(QFile::exists(f.folder() + u"/song.m4a"_s));
        QCOMPARE(f.service().usageReports().size(), 1);
        QCOMPARE(view().queueCounts(), u"1 done · 0 failed · 0 pending"_s);
    }

    // The main road: a WAV dropped on the true-peak card comes out at the chosen ceiling,
    // beside its source or in the chosen folder, and is reported once.
    void truePeakDropEndToEnd_data()
    {
        QTest::addColumn<bool>("customFolder");
        QTest::newRow("beside the source") << false;
        QTest::newRow("into the chosen folder") << true;
    }
    void truePeakDropEndToEnd()
    {
        QFETCH(bool, customFolder);
        QVERIFY(f.signIn());
        const QString wav = f.tone(u"in/tone.wav"_s);
        // By default the output goes beside the source.
        QString outputFolder = f.folder() + u"/in"_s;
        if (customFolder) {
            outputFolder = f.folder() + u"/out"_s;
            QVERIFY(QDir().mkpath(outputFolder));
            auto &defaults = core::UserDefaults::standard();
            // A custom export location only takes effect with both keys set.
            defaults.setValue(u"exportLocation"_s, u"customFolder"_s);
            defaults.setValue(u"exportFolderPath"_s, outputFolder);
        }
        QVERIFY(f.showActive());
        view().appear();
        // Row 17 is −3, since a row is the target plus 20.
        Q_EMIT picker(view(), Kind::truepeak)->activated(17); // −3

        convert_tab::CardDropTarget *target = view().cardTarget(Kind::truepeak);
        const auto mime = test::fileDrag({wav});
        test::SyntheticDrag drag(target, mime.get());
        QVERIFY(drag.enter(target->rect().center()));
        QVERIFY(drag.drop(target->rect().center()));
        QVERIFY(runner().isRunning());
        // The card's progress bar shows while its file converts and is hidden after.
        QVERIFY(shown(view().card(Kind::truepeak)->findChild<QWidget *>(u"cardProgress"_s)));
        QVERIFY(runToEnd());

        const ConvertRunner::QueueItem item = runner().items().front();
        QCOMPARE(item.succeeded, std::optional(true));
        // Base name plus the script's suffix and the applied target, e.g. "tone" becomes
        // "tone_TP-3.wav".
        const QString output = outputFolder + u"/tone_TP-3.wav"_s;
        QCOMPARE(item.output, std::optional(output));
        const auto probe =
            test::await(convert::FFmpegProbes::probeTruePeak(test::systemFFmpeg(), output));
        QVERIFY(probe);
        // Within 0.1 dB of −3, so −3.05 passes and −2.85 fails; the message shows the measured
        // value.
        QVERIFY2(std::abs(probe->truePeak + 3.0) <= 0.1,
                 qPrintable(QString::number(probe->truePeak)));
        const auto reports = f.service().usageReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.front().filename, u"tone.wav"_s);
        // The report names the source file and the card's key.
        QCOMPARE(reports.front().processKey, u"truepeak"_s);
        QVERIFY(!shown(view().card(Kind::truepeak)->findChild<QWidget *>(u"cardProgress"_s)));

        convert_tab::QueueRow *row = view().queueSection()->rows().front();
        QVERIFY(hasColor(row->findChild<QLabel *>(u"status"_s), ui::Caddora::okTeal()));
        // The fixture's reveal hook records the path instead of opening a file manager.
        button(row, u"reveal"_s)->click();
        QCOMPARE(f.revealed, QStringList{output});
        QCOMPARE(textOf(view().statusBar(), u"outputLine"_s),
                 customFolder ? u"Output: "_s + outputFolder
                              : u"Output: same folder as each source"_s);
    }

    // At the window's minimum width a finished item with a long name keeps a readable part of
    // its name and of its status, in the card and in the queue, and nothing runs off the row.
    void longNamesStayReadableAtTheMinimumWidth()
    {
        // A long name, so eliding is needed at the small size.
        QVERIFY(f.signIn());
        const QString wav =
            f.tone(u"in/Final mix of the programme for delivery to the broadcaster.wav"_s);
        QVERIFY(f.showActive());
        view().resize(1020, 680);
        view().appear();
        convert_tab::CardDropTarget *target = view().cardTarget(Kind::truepeak);
        QVERIFY(target->performDrop({QUrl::fromLocalFile(wav)}));
        QVERIFY(runToEnd());
        QCOMPARE(runner().items().front().succeeded, std::optional(true));
        // A zero wait lets pending layout and paint events run before geometries are read.
        QTest::qWait(0);

        // Returns an empty string when the label is fine, otherwise a message naming the fault, so
        // QCOMPARE shows which check failed.
        const auto readable = [](const QWidget *root, const QString &name, const QString &begin) {
            const auto *label = root->findChild<ui::ElidedLabel *>(name);
            if (!label || label->isHidden())
                return u"no %1"_s.arg(name);
            const QString shown = label->text();
            const QString kept = QString(shown).remove(u'…');
            // At least 10 characters must be left once the ellipsis is removed, and the start must
            // be kept.
            if (!shown.startsWith(begin) || kept.size() < 10)
                return u"%1 shows \"%2\""_s.arg(name, shown);
            const QRect onRow = label->geometry();
            // The label's right edge must lie inside its parent's width.
            if (onRow.right() >= label->parentWidget()->width())
                return u"%1 runs off its row"_s.arg(name);
            return QString();
        };
        const QWidget *area = view().card(Kind::truepeak)->dropArea();
        QCOMPARE(readable(area, u"itemName"_s, u"Final"_s), QString());
        QCOMPARE(readable(area, u"itemStatus"_s, u"✓"_s), QString());
        const QWidget *row = view().queueSection()->rows().front();
        QCOMPARE(readable(row, u"fileName"_s, u"Final"_s), QString());
        QCOMPARE(readable(row, u"status"_s, u"✓"_s), QString());
    }

    void gridStaysPutWhenAFileLands_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1600×1000") << QSize(1600, 1000);
        // 1020 × 680 is the size used as the window's minimum elsewhere in these tests.
        QTest::newRow("minimum width") << QSize(1020, 680);
    }

    // The first file dropped on a card, converting and done, moves no card of the grid and
    // changes no card's size.
    void gridStaysPutWhenAFileLands()
    {
        QFETCH(QSize, size);
        QVERIFY(f.signIn());
        const QString wav = f.tone(u"take.wav"_s);
        QVERIFY(f.showActive());
        view().resize(size);
        view().appear();
        // Each shown card's position in the view and its size, as text, so a change reads plainly
        // in a failed comparison.
        const auto layout = [this] {
            QStringList places;
            for (Kind kind : view().shownCards()) {
                const QWidget *target = view().cardTarget(kind);
                places << kindName(kind) + u' ' +
                              QString::number(target->mapTo(&view(), QPoint()).x()) + u',' +
                              QString::number(target->mapTo(&view(), QPoint()).y()) + u' ' +
                              QString::number(target->width()) + u'×' +
                              QString::number(target->height());
            }
            return places;
        };
        // Several rounds, since a layout change can post further layout events.
        const auto settle = [] {
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
        };
        settle();
        const QStringList before = layout();
        // All eight cards are shown once signed in.
        QCOMPARE(before.size(), 8);

        // The audio card's list of one file once asked for more height than its prompt; the
        // long title of the video-normalise card once widened its column while converting.
        for (Kind kind : {Kind::audio, Kind::videoNormalise}) {
            QVERIFY(view().cardTarget(kind)->performDrop({url(wav)}));
            QVERIFY(runner().isRunning());
            settle();
            QVERIFY(shown(view().card(kind)->findChild<QWidget *>(u"cardProgress"_s)));
            // Compared both while converting and once done, since either state could resize a
            // card.
            QCOMPARE(layout(), before);
            QVERIFY(runToEnd());
            settle();
            QCOMPARE(view().card(kind)->dropArea()->rowCount(), 1);
            QVERIFY(shown(button(view().card(kind), u"clearCard"_s)));
            QCOMPARE(layout(), before);
        }
    }

    // While a run goes on only Stop acts; after Stop it reads "Stopping…" until the run ends.
    void stopAndTheControlsOfARun()
    {
        test::FakeFFmpegSetup fake;
        // The fake's options make it hang and ignore terminate, so the run stays open until Stop
        // has it killed.
        fake.writeOutputNamed(".caddora-tmp-").sleepMs(20000).ignoreTerminate();
        f.ffmpeg = test::fakeFFmpeg();
        // Kill after 200 ms, so Stop ends the run quickly.
        runner().setKillDelay(std::chrono::milliseconds(200));
        QVERIFY(f.signIn());
        // No channel limit: the one ffmpeg run is the conversion.
        Preset audio = *view().m4aPreset();
        audio.maxChannels.reset();
        f.store().setPresets({audio});
        view().appear();
        view().setAutoStart(false);
        // A script no run knows fails at once and leaves a finished item in the queue.
        view().enqueue({url(f.file(u"old.wav"_s))}, scripts({u"retired:audio"_s}).front());
        view().enqueue({url(f.file(u"song.wav"_s))}, audio);
        convert_tab::ConvertToolbar *toolbar = view().toolbar();
        button(toolbar, u"convert"_s)->click();
        // The fake writes its ready file once started, so the run is known to be underway.
        QTRY_VERIFY(QFile::exists(fake.readyPath()));

        // The retired script failed at once, before the song's run started.
        QCOMPARE(runner().items().front().succeeded, std::optional(false));
        QPushButton *stop = button(toolbar, u"stop"_s);
        QVERIFY(shown(stop) && stop->isEnabled());
        QCOMPARE(stop->text(), u"Stop"_s);
        QVERIFY(!button(toolbar, u"convert"_s)->isEnabled());
        QPushButton *clearFinished = button(view().queueSection(), u"clearFinished"_s);
        QVERIFY(shown(clearFinished) && !clearFinished->isEnabled());
        convert_tab::QueueRow *failed = view().queueSection()->rows().front();
        QVERIFY(!button(failed, u"retry"_s)->isEnabled());
        QVERIFY(!button(failed, u"remove"_s)->isEnabled());
        PresetCard *card = view().card(Kind::audio);
        QVERIFY(shown(card->findChild<QWidget *>(u"cardProgress"_s)));
        QVERIFY(!button(card, u"clearCard"_s)->isEnabled());
        // The runner refuses them too, should a press get through.
        clearFinished->click();
        runner().clearFinished();
        runner().clear(audio.id);
        QCOMPARE(runner().items().size(), 2);

        stop->click();
        QCOMPARE(stop->text(), u"Stopping…"_s);
        QVERIFY(!stop->isEnabled());
        QCOMPARE(textOf(view().statusBar(), u"statusText"_s), u"Stopping…"_s);
        // Well over the kill delay, so the run ends within this limit.
        QVERIFY(runToEnd(5000));
        QVERIFY(!shown(stop));
        // The stopped item returns to pending instead of failing.
        QVERIFY(runner().items().back().isPending());
        QVERIFY(button(toolbar, u"convert"_s)->isEnabled());
        QVERIFY(clearFinished->isEnabled());
    }

    // A row whose script left the list shows the id; its run fails with a detail; Retry puts
    // it back without starting a run while Auto start is on.
    void failedRowAndRetry()
    {
        QVERIFY(f.signIn());
        view().appear();
        view().setAutoStart(false);
        view().enqueue({url(f.file(u"song.wav"_s))}, *view().m4aPreset());
        // Removing the audio scripts after queueing leaves an item whose script is no longer
        // listed.
        QList<Preset> withoutAudio = f.store().presets();
        withoutAudio.removeIf([](const Preset &preset) { return preset.kind == u"audio"; });
        f.store().setPresets(withoutAudio);
        QVERIFY(!view().shownCards().contains(Kind::audio));
        convert_tab::QueueRow *row = view().queueSection()->rows().front();
        // With no script to name, the row shows the script id.
        QCOMPARE(textOf(row, u"presetName"_s), u"audio-m4a"_s);

        button(view().toolbar(), u"convert"_s)->click();
        QVERIFY(runToEnd());
        QCOMPARE(textOf(row, u"status"_s), u"✗ Script unavailable"_s);
        QVERIFY(hasColor(row->findChild<QLabel *>(u"status"_s), ui::Caddora::errRed()));
        QVERIFY(shown(row->findChild<QLabel *>(u"errorDetail"_s)));
        QCOMPARE(textOf(row, u"errorDetail"_s),
                 u"The script 'audio-m4a' is not in the current preset list. Refresh scripts and "
                 "retry."_s);
        // Selectable so the user can copy the error.
        QVERIFY(row->findChild<QLabel *>(u"errorDetail"_s)->textInteractionFlags() &
                Qt::TextSelectableByMouse);
        QCOMPARE(view().queueCounts(), u"0 done · 1 failed · 0 pending"_s);

        // Auto start on before Retry, to show that Retry queues but does not start a run.
        view().setAutoStart(true);
        button(row, u"retry"_s)->click();
        QCOMPARE(runner().items().front().status, u"Queued"_s);
        QVERIFY(runner().items().front().isPending());
        QVERIFY(!runner().isRunning());
        QVERIFY(!shown(button(view().toolbar(), u"convert"_s)));
        QVERIFY(!shown(button(row, u"remove"_s)));
        QVERIFY(!shown(row->findChild<QLabel *>(u"errorDetail"_s)));
    }

    void queueRowByOutcome_data()
    {
        QTest::addColumn<std::optional<bool>>("succeeded");
        QTest::addColumn<bool>("hasOutput");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("errorLine");
        const QColor muted = ui::Caddora::muted();
        const QColor teal = ui::Caddora::okTeal();
        const QColor red = ui::Caddora::errRed();
        // Reveal needs an output; failed rows offer Retry, and the error line shows only when
        // there is a detail.
        QTest::newRow("pending") << std::optional<bool>() << false << QString() << QStringList()
                                 << muted << false;
        QTest::newRow("done") << std::optional(true) << true << QString()
                              << QStringList{u"reveal"_s, u"remove"_s} << teal << false;
        QTest::newRow("done without output") << std::optional(true) << false << QString()
                                             << QStringList{u"remove"_s} << teal << false;
        QTest::newRow("failed") << std::optional(false) << false << u"ffmpeg said no"_s
                                << QStringList{u"retry"_s, u"remove"_s} << red << true;
        QTest::newRow("failed without detail")
            << std::optional(false) << false << QString() << QStringList{u"retry"_s, u"remove"_s}
            << red << false;
    }
    void queueRowByOutcome()
    {
        QFETCH(std::optional<bool>, succeeded);
        QFETCH(bool, hasOutput);
        QFETCH(QString, detail);
        QFETCH(QStringList, buttons);
        QFETCH(QColor, color);
        QFETCH(bool, errorLine);
        ConvertRunner::QueueItem item;
        item.id = QUuid::createUuid();
        item.input = u"/music/a rather long file name of a mix.wav"_s;
        item.status = u"Some status"_s;
        item.succeeded = succeeded;
        if (hasOutput)
            item.output = u"/music/out.wav"_s;
        item.errorDetail = detail;

        convert_tab::QueueRow row;
        // The same row is rendered idle and then running, so render must both enable and disable
        // the buttons.
        for (const bool running : {false, true}) {
            row.render(item, u"Script"_s, running, true);
            QStringList visible;
            for (const QString &name : {u"reveal"_s, u"retry"_s, u"remove"_s}) {
                if (shown(button(&row, name)))
                    visible << name;
            }
            QCOMPARE(visible, buttons);
            // A run disables Retry and Remove, never Reveal.
            QCOMPARE(button(&row, u"retry"_s)->isEnabled(), !running);
            QCOMPARE(button(&row, u"remove"_s)->isEnabled(), !running);
            QVERIFY(button(&row, u"reveal"_s)->isEnabled());
        }
        // The row shows the file name without its folder.
        QCOMPARE(textOf(&row, u"fileName"_s), u"a rather long file name of a mix.wav"_s);
        QVERIFY(hasColor(row.findChild<QLabel *>(u"status"_s), color));
        QCOMPARE(shown(row.findChild<QLabel *>(u"errorDetail"_s)), errorLine);
    }

    void queueSectionCountsAndEmptyText()
    {
        convert_tab::QueueSection section;
        // Rendered with no items and no scripts.
        section.render({}, {}, false);
        QVERIFY(shown(section.findChild<QLabel *>(u"queueEmpty"_s)));
        QCOMPARE(textOf(&section, u"queueEmpty"_s),
                 u"Nothing queued yet — drop files on a card above."_s);
        QCOMPARE(textOf(&section, u"queueCounts"_s), u"0 done · 0 failed · 0 pending"_s);
        QVERIFY(!shown(button(&section, u"clearFinished"_s)));

        QList<ConvertRunner::QueueItem> items;
        // Two successes, one failure and three undecided give "2 done · 1 failed · 3 pending".
        for (const std::optional<bool> outcome :
             {std::optional(true), std::optional(false), std::optional<bool>(), std::optional(true),
              std::optional<bool>(), std::optional<bool>()}) {
            ConvertRunner::QueueItem item;
            item.id = QUuid::createUuid();
            item.input = u"/a.wav"_s;
            item.presetID = u"gone"_s;
            item.succeeded = outcome;
            items << item;
        }
        // The script list lacks "gone", so each row shows the id.
        section.render(items, scripts({u"other:audio"_s}), false);
        QCOMPARE(textOf(&section, u"queueCounts"_s), u"2 done · 1 failed · 3 pending"_s);
        QVERIFY(!shown(section.findChild<QLabel *>(u"queueEmpty"_s)));
        QCOMPARE(section.rows().size(), 6);
        QCOMPARE(textOf(section.rows().front(), u"presetName"_s), u"gone"_s);

        // items.mid(2, 1) is the one pending item, and with nothing finished there is nothing to
        // clear.
        section.render(items.mid(2, 1), {}, false);
        QVERIFY(!shown(button(&section, u"clearFinished"_s))); // pending only
        QCOMPARE(section.rows().size(), 1);
    }

    // "-connectKey <key> -autoConvert <file>" converts the file with the audio script.
    void autoConvertHook()
    {
        const QString wav = f.tone(u"auto.wav"_s);
        // Launch arguments as the app would receive them, program name first.
        core::UserDefaults::standard().setLaunchArguments(
            {u"caddora-desktop"_s, u"-connectKey"_s, service::StandInService::developmentKey(),
             u"-autoConvert"_s, wav});
        view().appear();
        // Waits until something is queued, nothing is pending and no run goes on.
        QTRY_VERIFY_WITH_TIMEOUT(
            !runner().items().isEmpty() && !runner().hasPending() && !runner().isRunning(), 20000);
        QVERIFY(f.store().state().isConnected());
        QCOMPARE(runner().items().front().presetID, u"audio-m4a"_s);
        QCOMPARE(runner().items().front().succeeded, std::optional(true));
        QVERIFY(QFile::exists(f.folder() + u"/auto.m4a"_s));
        QCOMPARE(f.service().usageReports().size(), 1);
    }

    void refreshScripts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("statusLine");
        // An error keeps the list and reports the server's message; an answer arriving after a
        // sign-out or after a later press is dropped.
        QTest::newRow("replaces the list")
            << u"plain"_s << true << u"Scripts refreshed from the VPS."_s;
        QTest::newRow("refused token")
            << u"401"_s << false << u"Could not refresh scripts: Server error 401: expired"_s;
        QTest::newRow("no session") << u"signed out"_s << false << QString();
        QTest::newRow("answer after a sign-out is dropped")
            << u"sign-out meanwhile"_s << false << QString();
        QTest::newRow("answer after a later press is dropped")
            << u"later press"_s << true << u"Scripts refreshed from the VPS."_s;
    }
    void refreshScripts()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, replaced);
        QFETCH(QString, statusLine);
        if (scenario != u"signed out")
            QVERIFY(f.signIn());
        // The list served at sign-in, which a successful refresh returns to.
        const QList<Preset> served = f.store().presets();
        const QList<Preset> mine = scripts({u"mine:audio"_s});
        // A local list that differs, so a replacement is visible.
        f.store().setPresets(mine);
        // Status line and request log cleared, so only this refresh's effects are checked.
        runner().setStatusLine({});
        f.service().clearRequests();

        // A valid but different list, used as the late answer that must be dropped.
        const QByteArray older = R"({"version":1,"generated_at":"","note":"","presets":[
            {"id":"old","name":"Old","description":"","suffix":"","kind":"audio","command":"x",
             "output_ext":".m4a"}]})";
        if (scenario == u"401")
            f.service().script("GET", "/v1/presets", test::answer(401, "expired"));
        if (scenario == u"sign-out meanwhile" || scenario == u"later press") {
            service::ScriptedAnswer slow = test::answer(200, older, 300);
            // Only the first request gets the slow answer; a later press gets the served list.
            slow.times = 1;
            f.service().script("GET", "/v1/presets", slow);
        }
        // The first refresh is held unfinished while the scenario acts.
        QCoro::Task<> first = view().refreshScripts();
        if (scenario == u"sign-out meanwhile") {
            QTRY_COMPARE(f.service().requests().size(), 1);
            // Signs out while the first answer is still on its way.
            f.store().disconnect();
        }
        if (scenario == u"later press") {
            QTRY_COMPARE(f.service().requests().size(), 1);
            // The later press completes first, with the served list; the older answer that follows
            // must not overwrite it.
            QCoro::waitFor(view().refreshScripts());
        }
        QCoro::waitFor(std::move(first));

        if (scenario == u"signed out")
            QVERIFY(f.service().requests().isEmpty());
        if (scenario == u"sign-out meanwhile")
            QVERIFY(f.store().presets().isEmpty());
        else
            QCOMPARE(f.store().presets(), replaced ? served : mine);
        // Dropped answers and the signed-out case write no status.
        QCOMPARE(runner().statusLine(), statusLine);
    }

    void statusBarTexts_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("ffmpegKnown");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QString>("readyLine");
        // Signing in comes before ffmpeg, ffmpeg before Auto start; Ready only when all three are
        // settled.
        QTest::newRow("signed out")
            << false << true << true
            << u"Sign in from the top-right connection menu to fetch the conversion scripts."_s;
        QTest::newRow("no ffmpeg")
            << true << false << true << u"Install ffmpeg in Preferences to convert."_s;
        QTest::newRow("auto start")
            << true << true << true << u"Auto start on — drop files to convert."_s;
        QTest::newRow("ready") << true << true << false << u"Ready."_s;
    }
    void statusBarTexts()
    {
        QFETCH(bool, connected);
        QFETCH(bool, ffmpegKnown);
        QFETCH(bool, autoStart);
        QFETCH(QString, readyLine);
        if (!ffmpegKnown)
            f.ffmpeg.reset();
        if (connected)
            QVERIFY(f.signIn());
        // appear, then setAutoStart, so the status text reflects the chosen setting.
        view().appear();
        view().setAutoStart(autoStart);
        auto *bar = view().statusBar();
        QCOMPARE(textOf(bar, u"statusText"_s), readyLine);
        QVERIFY(hasColor(bar->findChild<QLabel *>(u"ffmpegDot"_s),
                         ffmpegKnown ? ui::Caddora::okTeal() : ui::Caddora::muted()));
        QCOMPARE(textOf(bar, u"appLine"_s), u"· Caddora Desktop 1.2.74"_s);
        QCOMPARE(textOf(bar, u"outputLine"_s), u"Output: same folder as each source"_s);
        // The folder as stored, neither trimmed nor checked.
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(u"exportLocation"_s, u"customFolder"_s);
        // A custom location without a folder shows an empty folder.
        QCOMPARE(textOf(bar, u"outputLine"_s), u"Output: "_s);
        defaults.setValue(u"exportFolderPath"_s, u" /no/such "_s);
        QCOMPARE(textOf(bar, u"outputLine"_s), u"Output:  /no/such "_s);

        // Once a status text is written it stays, also after signing out.
        runner().setStatusLine(u"Cleared."_s);
        // Signing out does not replace a status text already written.
        f.store().disconnect();
        QCOMPARE(textOf(bar, u"statusText"_s), u"Cleared."_s);
    }

    void ffmpegMissing()
    {
        f.ffmpeg.reset();
        // Opened on another tab: no prompt of its own, but the button still opens the sheet.
        view().appear();
        QVERIFY(shown(child(u"ffmpegRequired"_s)));
        QVERIFY(!view().didAutoPromptInstall());
        button(&view(), u"installFFmpegCard"_s)->click();
        // The button opens the sheet; reject closes it.
        QVERIFY(view().showInstallSheet());
        view().installSheet()->reject();
        QVERIFY(!view().showInstallSheet());

        // An override chosen in Settings meanwhile hides the notice at once.
        f.ffmpeg = test::systemFFmpeg();
        core::UserDefaults::standard().setValue(u"ffmpegPathOverride"_s, test::systemFFmpeg());
        // QTRY because the view notices the new setting after the setValue call returns.
        QTRY_COMPARE(view().ffmpegURL(), std::optional(test::systemFFmpeg()));
        QVERIFY(!shown(child(u"ffmpegRequired"_s)));
    }

    // An ffmpeg installed from Settings (the stand-in's verified download) is found at once: the
    // tab leaves its "FFmpeg is required" state without a restart.
    void ffmpegInstalledFromSettingsIsFound()
    {
        const QString tools = convert::FFmpegLocator::toolsDir();
        const QString installed = tools + u"/ffmpeg"_s;
        // The folder is emptied before and by the scope guard after, so an ffmpeg from another run
        // neither hides nor outlasts this test.
        QDir(tools).removeRecursively();
        const auto cleanTools = qScopeGuard([&] { QDir(tools).removeRecursively(); });
        // Finds ffmpeg only once the installed file is executable, so the tab's state depends on
        // the install alone.
        view().setFFmpegLookup([installed]() -> std::optional<QString> {
            if (convert::FFmpegLocator::isExecutableFile(installed))
                return installed;
            return std::nullopt;
        });
        view().appear();
        QVERIFY(shown(child(u"ffmpegRequired"_s)));

        app::PreferencesView settings;
        settings.presentInstallSheet();
        QVERIFY(settings.installSheet());
        settings.installSheet()->installRecommended();
        // The download and check may take a while, hence 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!settings.showInstallSheet(), 30000);
        QTRY_COMPARE(view().ffmpegURL(), std::optional(installed));
        QVERIFY(!shown(child(u"ffmpegRequired"_s)));
        QTRY_COMPARE(settings.detectedVersion().has_value(), true);
    }

    void ffmpegMissingPromptsOnTheShownTab()
    {
        f.ffmpeg.reset();
        QVERIFY(f.showActive());
        view().appear();
        // The prompt is recorded at once but the sheet opens later, so it is still closed right
        // after appear.
        QVERIFY(view().didAutoPromptInstall());
        QVERIFY(!view().showInstallSheet());
        QTRY_VERIFY(view().showInstallSheet());
        view().installSheet()->reject();
        // A second appear must not open the sheet again.
        view().appear(); // at most once in the tab's life
        QTRY_VERIFY(!view().showInstallSheet());
    }

    // The main window places the tab on its Convert page and hands it the selection.
    void mainWindowHostsTheTab()
    {
        app::RootView root(f.store());
        auto *tab = root.tabPage(app::AppTab::Convert)->findChild<ConvertView *>();
        QVERIFY(tab);
        // Selecting the Convert page makes the tab and its card targets active.
        root.setSelected(app::AppTab::Convert);
        QVERIFY(tab->isActive());
        QVERIFY(tab->cardTarget(Kind::truepeak)->isActive());
        root.setSelected(app::AppTab::Export);
        QVERIFY(!tab->isActive());
        // On another page the card targets stop accepting drops.
        QVERIFY(!tab->cardTarget(Kind::truepeak)->acceptDrops());
    }
};

CADDORA_TEST_GUI_MAIN(TestConvertView)
#include "tst_convertview.moc"
