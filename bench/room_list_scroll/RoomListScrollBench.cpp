// The room list screen's room table with 2,000 rooms, scrolled one screen per frame in a window
// of 375 x 667 points drawn at 2 pixels a point (750 x 1334 pixels): each frame moves the
// table's content offset by its height, so every visible row gets a cell from the reuse pool
// bound to another room (four texts), the cells are laid out and the window is drawn through
// the layer renderer. Beside it the yardstick a developer would write: the same visible rows
// drawn with plain cairo and pango at places computed directly (row pitch, the cell's frames),
// the table's background, each row's white card and its footer's grey, its five texts and the
// join button's title, into a picture of the same size. The header above the table (home-page buttons, segment
// titles), which does not change while the table scrolls, is copied into the plain picture
// from a kept copy, as a compositor keeps a layer it need not redraw.
//
// Both sides show the same rows in the same frame order (the same room texts to shape every
// frame, so neither keeps its text layouts from one frame to the next) and the runs take
// turns, each side going first in every other repetition. Every frame is timed; the min and
// median frame time of each side are printed with their ratios.
//   bench_room_list_scroll [repetitions]   (default 6, 40 frames a side each)
// Run with FONTCONFIG_FILE=tests/platform/quartz/fonts.conf for the fonts the tests use.
// With ZM_BENCH_DUMP=<folder>, one frame of each side at the same offset is written there first
// (table.png, plain.png), to compare what the two sides draw.
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/MainLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRooms = 2000;
constexpr int kFrames = 40;
constexpr double kScale = 2;
constexpr double kRowPitch = RoomListCell::kRowHeight + 10;  // the row and its section's footer

// The list's join road without the cores: nothing in this program joins a room.
class NoJoins final : public MeetingListEnvironment {
public:
    bool isEnableInterNet() override { return true; }
    bool isPaasOnlineReconnecting() override { return false; }
    bool bPublicLogin() override { return false; }
    void getCachedLoginParam(LoginParamObj*) override {}
    void saveLoginParam2Cache(LoginParamObj*) override {}
    void setMeetingStep(uint64_t) override {}
    void cancelStartup() override {}
    void startupSuccess() override {}
    void inputMeetingPassword(const std::string&) override {}
    bool openRoute(const std::string&) override { return true; }
    void reloginRoomList() override {}
    Signal<Unit> cancelMeetingSignal() override { return Signal<Unit>::never(); }
    Signal<Unit> fetchNetFeature() override { return Signal<Unit>::empty(); }
    Signal<int64_t> joinMeeting(int64_t, const std::string&, bool, const std::optional<std::string>&) override {
        return Signal<int64_t>::never();
    }
};

RoomListViewModel::Items Rooms() {
    const char* words[] = {"Design review", "Daily stand-up", "Board room", "Salle de réunion", "Café", "Équipe"};
    RoomListViewModel::Items items;
    for (int i = 0; i < kRooms; ++i) {
        auto r = std::make_shared<TagRoomInfoObj>();
        r->roomId = 100000 + i;
        r->roomName = std::string(words[i % 6]) + " " + std::to_string(i);
        r->curUserCount = (i * 37) % 101;
        r->maxUserCount = 100;
        r->userRight = std::to_string(1 + i % 3);
        items.push_back(RoomListInfoViewModel::initWithRoomInfo(r));
    }
    return items;
}

// Answers the boxes the reload without a server leaves (the top of the alert window).
void AnswerBoxes(MainLoop& loop) {
    for (int i = 0; i < 4; ++i) {
        UIViewController* top = ParentViewController::alertWindowVC();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        auto* box = dynamic_cast<UIAlertController*>(top);
        if (!box || box->actions().empty()) return;
        box->pressAction(box->actions().front().get());
        loop.RunUntilIdle();
    }
}

// ---- the plain side ----

struct Style {
    PangoFontDescription* font;
    double r, g, b;
    PangoAlignment align;
};

Style MakeStyle(double size, uint32_t rgb, PangoAlignment align) {
    PangoFontDescription* font = pango_font_description_from_string(UIFont::kSystemFamily);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    return {font, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, align};
}

// One line of text in a frame, vertically centred, cut with an ellipsis at the frame's width.
void Text(cairo_t* cr, PangoLayout* layout, const Style& s, const std::string& text, double x, double y, double w,
          double h) {
    pango_layout_set_font_description(layout, s.font);
    pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_alignment(layout, s.align);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    cairo_set_source_rgb(cr, s.r, s.g, s.b);
    cairo_move_to(cr, x, y + (h - lh) / 2);
    pango_cairo_show_layout(cr, layout);
}

class PlainList {
public:
    PlainList(const RoomListViewModel::Items& items, CGRect table, Bitmap header)
        : m_items(items), m_table(table), m_header(std::move(header)), m_picture(m_header.width, m_header.height) {
        m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_picture.pixels.data()),
                                                        CAIRO_FORMAT_ARGB32, m_picture.width, m_picture.height,
                                                        m_picture.width * 4);
        m_cr = cairo_create(m_surface);
        m_layout = pango_cairo_create_layout(m_cr);
        pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
        m_name = MakeStyle(16, 0x28282D, PANGO_ALIGN_LEFT);
        m_small = MakeStyle(13, 0x8A8A8F, PANGO_ALIGN_LEFT);
        m_count = MakeStyle(13, 0x8A8A8F, PANGO_ALIGN_RIGHT);
        m_join = MakeStyle(14, 0x1E6FFF, PANGO_ALIGN_CENTER);
        m_detail = MakeStyle(12, 0x8A8A8F, PANGO_ALIGN_CENTER);
        m_joinTitle = ZMCommonString::getCommonStringByKey("Join");
        m_detailTitle = ZMCommonString::getCommonStringByKey("qvt_details");
    }
    ~PlainList() {
        for (Style* s : {&m_name, &m_small, &m_count, &m_join, &m_detail}) pango_font_description_free(s->font);
        g_object_unref(m_layout);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }

    // The picture with the table scrolled to offset.
    const Bitmap& draw(double offset) {
        // The kept header: every pixel row above the table.
        const size_t headerRows = static_cast<size_t>(m_table.origin.y * kScale);
        std::memcpy(m_picture.pixels.data(), m_header.pixels.data(), headerRows * m_picture.width * 4);
        cairo_surface_mark_dirty(m_surface);
        cairo_t* cr = m_cr;
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        cairo_rectangle(cr, m_table.origin.x, m_table.origin.y, m_table.size.width, m_table.size.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0xf0 / 255.0, 0xf2 / 255.0, 0xf6 / 255.0);
        cairo_paint(cr);
        const double width = m_table.size.width, side = 15, button = 64;
        const double right = width - side, textWidth = std::max(0.0, width - 2 * side - 2 * button - 10);
        const long first = static_cast<long>(std::floor(offset / kRowPitch));
        const long last = static_cast<long>(std::ceil((offset + m_table.size.height) / kRowPitch));
        for (long i = std::max(0L, first); i < std::min<long>(last, static_cast<long>(m_items.size())); ++i) {
            const RoomListInfoViewModel& item = *m_items[static_cast<size_t>(i)];
            const double y = m_table.origin.y + i * kRowPitch - offset;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 0, y, width, RoomListCell::kRowHeight);
            cairo_fill(cr);
            // The section's footer below the row, in the table's footer grey.
            cairo_set_source_rgb(cr, 0xf7 / 255.0, 0xf7 / 255.0, 0xf7 / 255.0);
            cairo_rectangle(cr, 0, y + RoomListCell::kRowHeight, width, kRowPitch - RoomListCell::kRowHeight);
            cairo_fill(cr);
            Text(cr, m_layout, m_name, item.name(), side, y + 10, textWidth, 22);
            Text(cr, m_layout, m_small, item.roomIDString(), side, y + 34, textWidth, 18);
            Text(cr, m_layout, m_small, item.roleString(), side, y + 54, textWidth, 18);
            Text(cr, m_layout, m_count, item.countString(), right - 2 * button, y + 10, 2 * button, 22);
            Text(cr, m_layout, m_join, m_joinTitle, right - button, y + 30, button, 28);
            Text(cr, m_layout, m_detail, m_detailTitle, right - button, y + 58, button, 16);
        }
        cairo_restore(cr);
        cairo_surface_flush(m_surface);
        return m_picture;
    }

private:
    const RoomListViewModel::Items& m_items;
    CGRect m_table;
    Bitmap m_header;
    Bitmap m_picture;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    PangoLayout* m_layout = nullptr;
    Style m_name{}, m_small{}, m_count{}, m_join{}, m_detail{};
    std::string m_joinTitle, m_detailTitle;
};

void WritePng(const Bitmap& b, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(b.pixels.data())), CAIRO_FORMAT_ARGB32, b.width,
        b.height, b.width * 4);
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    cairo_surface_destroy(s);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const std::string bundle = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
    const char* bundleArgs[] = {argv[0], bundle.c_str()};
    if (!Bundle::setMainPathFromArguments(2, bundleArgs)) {
        std::fprintf(stderr, "no app bundle at %s\n", ZM_APP_BUNDLE);
        return 1;
    }
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    PlatformInfo::shared().setScreenScale(kScale);
    MainLoop loop;
    MeetingListEnvironment::install(std::make_shared<NoJoins>());
    RoomListViewController::registerClasses();
    RoomListViewController::Hooks hooks;
    hooks.isCascadeServer = [] { return false; };
    hooks.isEnglishLanguage = [] { return true; };
    hooks.createInstantMeeting = [](const std::shared_ptr<tagCreateInstantRoomInfoObj>&,
                                    WebRequestBack<tagInstantRoomDetailInfoObj>) {};
    hooks.quitMeetingScreen = [](std::function<void()>) { return false; };
    RoomListViewController::setHooks(hooks);

    auto window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->makeKeyAndVisible();
    auto vm = ZMViewModel::create<RoomListViewModel>();
    auto screen = make<RoomListViewController>();
    screen->setZMViewModel(vm);
    window->setRootViewController(make<UIBGNavigationController>(screen));
    loop.RunUntilIdle();
    AnswerBoxes(loop);
    const RoomListViewModel::Items items = Rooms();
    vm->setRoomsForTesting(items);
    loop.RunUntilIdle();
    AnswerBoxes(loop);

    UITableView& table = *screen->tableView;
    uint64_t check = 0;
    Bitmap first;
    Bitmap* keep = nullptr;  // the next picture shown, when dumping
    window->setPresenter(
        [&](const Bitmap& b) {
            check += b.pixels[b.pixels.size() / 2];
            if (first.pixels.empty()) first = b;
            if (keep) {
                *keep = b;
                keep = nullptr;
            }
        },
        kScale);
    window->commit();
    const CGRect tableInWindow = table.convertRectToView(table.bounds(), nullptr);
    const double page = table.bounds().size.height;
    const double contentHeight = table.contentSize().height;
    // Whole screens that stop a screen short of the end, where the load-more footer would start.
    const long pages = std::max(1L, static_cast<long>((contentHeight - 2 * page) / page));
    if (table.numberOfRowsInSection(0) != 1 || table.numberOfSections() != kRooms || page <= 0 ||
        std::fabs(table.rectForRowAtIndexPath(NSIndexPath::forRow(0, 7)).origin.y - 7 * kRowPitch) > 0.01) {
        std::fprintf(stderr, "unexpected table: %ld sections, page %.1f, row 7 at %.2f\n", table.numberOfSections(),
                     page, table.rectForRowAtIndexPath(NSIndexPath::forRow(0, 7)).origin.y);
        return 1;
    }
    PlainList plain(items, tableInWindow, first);
    if (const char* dump = std::getenv("ZM_BENCH_DUMP")) {
        const double offset = std::min<long>(3, pages - 1) * page;
        Bitmap shown;
        keep = &shown;
        table.setContentOffset(CGPoint{0, offset});
        window->commit();
        keep = nullptr;
        WritePng(shown, std::string(dump) + "/table.png");
        WritePng(plain.draw(offset), std::string(dump) + "/plain.png");
        table.setContentOffset(CGPoint{0, 0});
        window->commit();
    }

    std::vector<double> views, direct;
    size_t visible = 0;
    for (int r = 0; r < repetitions; ++r) {
        const long start = (static_cast<long>(r) * kFrames) % pages;
        auto runViews = [&] {
            for (int f = 0; f < kFrames; ++f) {
                const double offset = ((start + f + 1) % pages) * page;
                const auto t0 = Clock::now();
                table.setContentOffset(CGPoint{0, offset});
                window->commit();
                views.push_back(Ms(t0));
                visible += table.visibleCells().size();
            }
        };
        auto runPlain = [&] {
            for (int f = 0; f < kFrames; ++f) {
                const double offset = ((start + f + 1) % pages) * page;
                const auto t0 = Clock::now();
                const Bitmap& b = plain.draw(offset);
                direct.push_back(Ms(t0));
                check += b.pixels[b.pixels.size() / 2];
            }
        };
        if (r % 2 == 0) {
            runViews();
            runPlain();
        } else {
            runPlain();
            runViews();
        }
    }
    if (table.numberOfSections() != kRooms) std::printf("the table lost its rooms\n");

    const double vmin = *std::min_element(views.begin(), views.end());
    const double dmin = *std::min_element(direct.begin(), direct.end());
    std::printf("room table, %d rooms, one screen (%.0f points, %.1f rows) a frame at 750 x 1334, %d repetitions of %d "
                "frames a side, %llu pictures (check %llu)\n",
                kRooms, page, static_cast<double>(visible) / views.size(), repetitions, kFrames,
                static_cast<unsigned long long>(window->framesDrawn()), static_cast<unsigned long long>(check));
    std::printf("%-40s min %8.2f ms  median %8.2f ms\n", "table: reuse + layout + layer renderer", vmin, Median(views));
    std::printf("%-40s min %8.2f ms  median %8.2f ms\n", "plain cairo and pango", dmin, Median(direct));
    std::printf("ratio (table / plain)                    min %8.2f     median %8.2f\n", vmin / dmin,
                Median(views) / Median(direct));

    window->setPresenter(nullptr);
    window->setRootViewController(nullptr);
    loop.RunUntilIdle();
    RoomListViewController::setHooks({});
    MeetingListEnvironment::install(nullptr);
    return 0;
}
