// The rules of the shared list views and ad views, checked without a window.

#include "core/app_theme.h"
#include "views/ads/ad_layout.h"
#include "views/ads/ad_list_model.h"
#include "views/ads/rounded_picture.h"
#include "views/components/view_rules.h"
#include "views/posters/image_view.h"
#include "views/posters/page_window.h"
#include "views/posters/poster_image_state.h"
#include "views/posters/poster_load_rules.h"
#include "views/posters/streaming_pagination_state.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace quenna;

namespace {

// Both ends are included, so range(3, 5) gives 3, 4, 5. A last below first gives an empty list,
// not an error.
QList<int> range(int first, int last) {
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.append(n);
    return numbers;
}

// Builds the pagination state that the tests below read. A total of -1 stands for an unknown
// total, and the summary then leaves the count out: bar(3, 12) reads "3 / 12", bar(3, 12, 280)
// adds 280.
std::unique_ptr<StreamingPaginationState> bar(int current, int count, int total = -1, bool busy = false) {
    auto state = std::make_unique<StreamingPaginationState>();
    state->setCurrentPage(current);
    state->setPageCount(count);
    state->setTotalCount(total);
    state->setBusy(busy);
    return state;
}

// Fills the four fields these tests look at and leaves the rest of AdItem as its constructor made
// it. An empty localPic makes an ad without a picture.
AdItem ad(const QString& mark, const QString& title, const QString& url, const QString& localPic) {
    AdItem item;
    item.mark = mark;
    item.title = title;
    item.url = url;
    item.localPic = localPic;
    return item;
}

} // namespace

// The window is centred on the current page and then pushed back inside 1..count. Page 8 of 20
// with ten numbers gives 3..12, five before and four after; page 18 would give 13..22, so it moves
// back to 11..20.
TEST(StreamingPagination, PageWindow) {
    // The rows also hold the odd input: page 0 counts as page 1, page 9 of 5 as page 5, a window
    // wider than the count shrinks to the count, and a count of 0 still gives the single page 1.
    const struct {
        int current, count, window;
        QList<int> expected;
    } cases[] = {
        {1, 20, 10, range(1, 10)},   {8, 20, 10, range(3, 12)}, {18, 20, 10, range(11, 20)},
        {20, 20, 10, range(11, 20)}, {1, 3, 10, range(1, 3)},   {0, 5, 10, range(1, 5)},
        {9, 5, 3, range(3, 5)},      {3, 0, 5, range(1, 1)},    {4, 12, 7, range(1, 7)},
        {6, 12, 3, range(5, 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageWindow(c.current, c.count, c.window), c.expected)
            << c.current << " of " << c.count << " in " << c.window;
    }
}

// Each width class includes its lower bound: 420, 680 and 980 already belong to the wider class.
// 419.9 stays at three numbers, so a width must not be rounded before it is compared.
TEST(StreamingPagination, WindowClassesByWidth) {
    // Infinity and NaN must both give the widest window. NaN compares false with every bound, so
    // turning a comparison round in windowSize can change that row alone.
    const double unbounded = std::numeric_limits<double>::infinity();
    const struct {
        double width;
        int window;
    } cases[] = {{0, 3},   {419, 3}, {419.9, 3}, {420, 5},        {679, 5},
                 {680, 7}, {979, 7}, {980, 10},  {unbounded, 10}, {std::nan(""), 10}};
    for (const auto& c : cases)
        EXPECT_EQ(StreamingPaginationState::windowSize(c.width), c.window) << c.width;
}

TEST(StreamingPagination, ControlsAndSummary) {
    // A current page of 0 is taken as page 1, hence no step back, a step forward and "1 / 5" in
    // the summary.
    auto first = bar(0, 5, 280);
    EXPECT_TRUE(first->shown());
    EXPECT_EQ(first->page(), 1);
    EXPECT_FALSE(first->previousEnabled());
    EXPECT_TRUE(first->nextEnabled());
    EXPECT_EQ(first->summary(), QStringLiteral("1 / 5 · 共280条"));

    // Page 3 of 12 has neighbours on both sides, so it is the busy flag alone that turns off both
    // steps and the chips. The selected chip stays marked meanwhile.
    auto busy = bar(3, 12, 280, true);
    busy->setAvailableWidth(1200);
    EXPECT_EQ(busy->summary(), QStringLiteral("3 / 12 · 共280条"));
    EXPECT_FALSE(busy->previousEnabled());
    EXPECT_FALSE(busy->nextEnabled());
    for (const PageChip& chip : busy->pageChips()) {
        EXPECT_FALSE(chip.enabled);
        EXPECT_EQ(chip.selected, chip.number == 3);
    }

    // A width of 500 lies in the 420..679 class, so five chips are made: 1..5 around page 3. Page
    // 3 itself is missing from the enabled list because the current page can't be chosen again.
    auto idle = bar(3, 12, -1);
    idle->setAvailableWidth(500);
    EXPECT_EQ(idle->summary(), QStringLiteral("3 / 12"));
    QList<int> enabled;
    for (const PageChip& chip : idle->pageChips())
        if (chip.enabled)
            enabled.append(chip.number);
    EXPECT_EQ(enabled, (QList<int>{1, 2, 4, 5}));

    // One page or none leaves nothing to step through, so the bar hides.
    EXPECT_FALSE(bar(1, 1)->shown());
    EXPECT_FALSE(bar(1, 0)->shown());
    auto last = bar(12, 12);
    EXPECT_FALSE(last->nextEnabled());
    EXPECT_TRUE(last->previousEnabled());
}

TEST(PosterImage, UsableAddresses) {
    const struct {
        const char* address;
        bool usable;
    } cases[] = {
        {"http://img.example/a.jpg", true},
        {"  https://img.example/a.jpg  ", true},
        {"HTTPS://img.example/a.jpg", true},
        {"", false},
        {"   ", false},
        {"https://", false},
        {"https:///a.jpg", false},
        {"ftp://img.example/a.jpg", false},
        {"file:///etc/passwd", false},
        {"/posters/a.jpg", false},
        {"img.example/a.jpg", false},
        {"http://exa mple.com/a.jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validRemoteUrl(QString::fromUtf8(c.address)), c.usable) << c.address;
}

// The verdict is read from the error text alone. Only the statuses 404 and 410 count as permanent,
// in the spellings "HTTP n", "statusCode: n" and "Status Code: n" and in any letter case; 403,
// 500, timeouts and undecodable data do not.
TEST(PosterImage, PermanentFailures) {
    const struct {
        const char* description;
        bool permanent;
    } cases[] = {
        {"HTTP 404 (https://img.example/a.jpg)", true},
        {"http 410", true},
        {"HttpException: Invalid statusCode: 404, uri = x", true},
        {"Status Code: 410", true},
        {"STATUSCODE: 404", true},
        {"HTTP 500", false},
        {"TimeoutException after 0:00:30: timeout", false},
        {"not a picture", false},
        {"HTTP 403", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPermanentHttpFailure(QString::fromUtf8(c.description)), c.permanent) << c.description;
}

// Each side is worked out alone: multiplied by the pixel ratio, rounded, then held within
// 64..1600. 240 x 135 at 2 gives 480 x 270, while 2000 x 900 gives 1600 x 900, so the box's
// proportions are not kept at the limits.
TEST(PosterImage, DecodeSizeFromTheBox) {
    // A side that is infinite, NaN, zero or negative becomes -1, and the other side keeps its own
    // value.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const struct {
        double w, h, dpr;
        QSize expected;
    } cases[] = {
        {240, 135, 1, {240, 135}},   {240, 135, 2, {480, 270}},   {10, 20, 1, {64, 64}},
        {2000, 900, 1, {1600, 900}}, {900, 900, 2, {1600, 1600}}, {240, inf, 1, {240, -1}},
        {nan, 135, 1, {-1, 135}},    {0, -5, 1, {-1, -1}},        {100.4, 100.6, 1, {100, 101}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(posterDecodeSize(c.w, c.h, c.dpr), c.expected) << c.w << "x" << c.h << "@" << c.dpr;
}

// The expected rectangle is the largest centred part of the picture with the shape of the box. For
// 1280 x 720 in a square it is 720 wide and starts at (1280 - 720) / 2 = 280; for 400 x 800 it
// starts 200 down. 240 x 135 has the picture's own shape, so nothing is cut.
TEST(ImageViewRules, CoverCropsTheMiddle) {
    EXPECT_EQ(ImageView::coverSource({1280, 720}, {240, 135}), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(ImageView::coverSource({1280, 720}, {100, 100}), QRectF(280, 0, 720, 720));
    EXPECT_EQ(ImageView::coverSource({400, 800}, {200, 200}), QRectF(0, 200, 400, 400));
}

TEST(AdLayoutRules, BannersWithPicturesAndTextLines) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("c.png"));
    // A real file is needed here: c, d and e point at it, while b names a path in the same
    // directory that is never written.
    QImage(4, 2, QImage::Format_RGB32).save(picture);
    const AdItem a = ad(QStringLiteral("a1"), QStringLiteral("甲"), {}, {});
    const AdItem b = ad(QStringLiteral("b1"), {}, {}, dir.filePath(QStringLiteral("missing.png")));
    const AdItem c =
        ad(QStringLiteral("c1"), QStringLiteral("丙"), QStringLiteral("https://c.example/"), picture);
    // d and e are copies of c that differ only in their mark, so nothing but their place in the
    // list can decide which is kept.
    AdItem d = c;
    d.mark = QStringLiteral("d1");
    AdItem e = c;
    e.mark = QStringLiteral("e1");
    // a has no picture path and b's file does not exist, so c alone remains.
    EXPECT_EQ(AdLayout::bannerItems(QList<AdItem>{a, b, c}), QList<AdItem>{c});
    // The order of the ads is kept and the list stops at two: a is passed over without using up a
    // place, and e comes too late.
    EXPECT_EQ(AdLayout::bannerItems(QList<AdItem>{c, a, d, e}), (QList<AdItem>{c, d}));

    const AdItem text = ad(QStringLiteral("t1"), {}, QStringLiteral("https://t.example/x"), {});
    // Without a title the visible line falls back to the address, but the accessible name does
    // not: it is then the bare word for an advertisement.
    EXPECT_EQ(AdLayout::textLine(text), QStringLiteral("https://t.example/x"));
    EXPECT_EQ(AdLayout::textLine(c), QStringLiteral("丙"));
    EXPECT_EQ(AdLayout::accessibleName(c), QStringLiteral("广告：丙"));
    EXPECT_EQ(AdLayout::accessibleName(text), QStringLiteral("广告"));
}

TEST(AdLayoutRules, AdListRowsSayTheirLineAndNameAndChangeOnlyWithTheAds) {
    AdListModel model;
    // The tester listens to the model's signals and checks the model's contract at each change;
    // Fatal ends the run at the first breach. It has to be attached before the first set() to see
    // that change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy count(&model, &AdListModel::countChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const AdItem titled =
        ad(QStringLiteral("t1"), QStringLiteral("丙"), QStringLiteral("https://c.example/"), {});
    const AdItem untitled = ad(QStringLiteral("t2"), {}, QStringLiteral("https://t.example/x"), {});
    model.set({titled, untitled});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), AdListModel::ItemRole).value<AdItem>(), titled);
    EXPECT_EQ(model.data(model.index(0), AdListModel::LineRole).toString(), QStringLiteral("丙"));
    EXPECT_EQ(model.data(model.index(1), AdListModel::LineRole).toString(),
              QStringLiteral("https://t.example/x"));
    EXPECT_EQ(model.data(model.index(0), AdListModel::AccessibleNameRole).toString(),
              QStringLiteral("广告：丙"));
    EXPECT_EQ(model.data(model.index(1), AdListModel::AccessibleNameRole).toString(), QStringLiteral("广告"));
    // Setting an equal list must do nothing: both spies still stand at 1 from the first set(), so
    // views keep their state.
    model.set({titled, untitled});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(count.count(), 1);
    // Going from two ads to none changes the count, hence the second countChanged.
    model.set({});
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(count.count(), 2);
}

TEST(RoundedPictureRules, ReadsLocalPicturesOnlyAndRoundsTheCorners) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("banner.png"));
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    const QString text = dir.filePath(QStringLiteral("banner.txt"));
    // This file exists and can be read, so its row below fails on decoding and not on opening.
    QFile notPicture(text);
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture");
    // Closing flushes the buffered bytes to disk before the picture tries to read them.
    notPicture.close();

    RoundedPicture picture;
    // The spy is made before setSource so that it catches the first change from not ready to
    // ready.
    QSignalSpy readiness(&picture, &RoundedPicture::readyChanged);
    picture.setSource(QUrl::fromLocalFile(file));
    EXPECT_TRUE(picture.ready());
    EXPECT_EQ(QSizeF(picture.implicitWidth(), picture.implicitHeight()), QSizeF(40, 20));
    EXPECT_EQ(readiness.count(), 1);

    // Drawn at twice its size with a radius of 10: the corners stay see-through, the rest is the picture.
    picture.setSize({80, 40});
    picture.setRadius(10);
    // The canvas needs an alpha channel and a transparent start; only then does an alpha of 0
    // prove that a pixel was left unpainted.
    QImage canvas(80, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        picture.paint(&painter);
    }
    // The corner arc is centred at (10, 10). The middle of pixel (0, 0) lies about 13.4 away,
    // beyond the radius of 10, so it stays clear.
    EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(79, 39)), 0);
    EXPECT_EQ(canvas.pixel(40, 20), qRgb(255, 0, 0));
    // The middle of the top edge lies between the two arcs, where the edge is straight, so it is
    // fully painted.
    EXPECT_EQ(canvas.pixel(40, 0), qRgb(255, 0, 0));

    const struct {
        QUrl source;
        const char* what;
    } unusable[] = {
        {QUrl::fromLocalFile(text), "a file that is not a picture"},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))), "a missing file"},
        {QUrl(QStringLiteral("http://127.0.0.1:9/banner.png")), "a remote address"},
        {QUrl(), "no address"},
    };
    for (const auto& c : unusable) {
        // Each round starts from a loaded picture, and clearing the spy drops the signals of that
        // load. The unusable source must then cause exactly one change, from ready to not ready.
        picture.setSource(QUrl::fromLocalFile(file));
        readiness.clear();
        picture.setSource(c.source);
        EXPECT_FALSE(picture.ready()) << c.what;
        EXPECT_EQ(picture.implicitWidth(), 0) << c.what;
        EXPECT_EQ(readiness.count(), 1) << c.what;
    }
}

namespace {

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& color) {
    // Turns an sRGB channel in 0..1 into linear light; the dark end is a straight line and the
    // rest a power curve.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0. Alpha is not read, so translucent
    // colours must go through over() first.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Equal
// colours give 1, black and white 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour as it shows over another.
QColor over(const QColor& top, const QColor& below) {
    // An alpha of 1 gives the top colour, 0 the one below. The result is opaque, and the alpha of
    // the lower colour is ignored, so that one has to be opaque already.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// Three text colours are crossed with thirteen surfaces and six fixed pairs are added, which makes
// 45 checks for each theme.
TEST(ThemeContrast, EveryTextColourReadsAtFourAndAHalfToOneInBothThemes) {
    using Field = QColor AppTheme::*;
    // Text colours and the surfaces the views draw them on.
    const Field surfaces[] = {&AppTheme::pageBackground,
                              &AppTheme::surface,
                              &AppTheme::surfaceContainerLow,
                              &AppTheme::surfaceContainer,
                              &AppTheme::surfaceContainerHigh,
                              &AppTheme::dialogBackground,
                              &AppTheme::cardColor,
                              &AppTheme::chipBackground,
                              &AppTheme::chipSelected,
                              &AppTheme::textFieldFill,
                              &AppTheme::navigationRailBackground,
                              &AppTheme::navigationBarBackground,
                              &AppTheme::navigationRailIndicator};
    const Field texts[] = {&AppTheme::onSurface, &AppTheme::onSurfaceVariant, &AppTheme::primary};
    // These text colours are checked only against the one fill listed beside them, not against
    // every surface.
    const struct {
        Field text;
        Field surface;
    } filled[] = {
        {&AppTheme::onPrimary, &AppTheme::primary},
        {&AppTheme::onSecondaryContainer, &AppTheme::secondaryContainer},
        {&AppTheme::onPrimaryContainer, &AppTheme::primaryContainer},
        {&AppTheme::onErrorContainer, &AppTheme::errorContainer},
        {&AppTheme::inverseOnSurface, &AppTheme::inverseSurface},
        {&AppTheme::error, &AppTheme::pageBackground},
    };
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        const auto check = [&](Field text, Field surface) {
            // The surface is flattened onto the page background first and the text onto that
            // result, because the contrast is only right for the colours as they finally appear.
            const QColor ground = over(theme.*surface, theme.pageBackground);
            const QColor ink = over(theme.*text, ground);
            EXPECT_GE(contrast(ink, ground), 4.5)
                << (theme.isDark ? "dark " : "light ") << qPrintable(ink.name()) << " on "
                << qPrintable(ground.name());
        };
        for (const Field surface : surfaces)
            for (const Field text : texts)
                check(text, surface);
        for (const auto& pair : filled)
            check(pair.text, pair.surface);
    }
}

} // namespace

// Lengths count UTF-16 units. A title of 200 units stays whole; one of 201 becomes 199 units and
// the ellipsis, 200 again. With 198 units and two emoji, a cut at 199 would split the first
// emoji's pair, so the tip ends at 198 plus the ellipsis.
TEST(ToolTipRules, LongTitlesAreCutToABoundedTooltip) {
    const struct {
        QString title;
        QString tip;
    } cases[] = {
        {QStringLiteral("短标题"), QStringLiteral("短标题")},
        {QString(200, u'长'), QString(200, u'长')},
        {QString(201, u'长'), QString(199, u'长') + u'…'},
        {QString(10000, u'长'), QString(199, u'长') + u'…'},
        // A character of two units at the cut goes whole.
        {QString(198, u'长') + QStringLiteral("😀😀"), QString(198, u'长') + u'…'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ViewRules::toolTipText(c.title), c.tip) << c.title.size();
        // The ellipsis counts towards the limit, so the bound holds for the whole tip.
        EXPECT_LE(ViewRules::toolTipText(c.title).size(), ViewRules::kToolTipLength);
    }
}
