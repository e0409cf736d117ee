// Each message view drawn by the toolkit as a person sees it, in the light
// and the dark appearance, kept for people to look at: in
// $QUORVEL_TEST_ARTIFACTS, else in the build folder's test-artifacts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelCallMessageView.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMentionLabel.h"
#include "Quorvel/MessageViews/QuorvelMessageAttachmentView.h"
#include "Quorvel/MessageViews/QuorvelPollMessageView.h"
#include "Quorvel/MessageViews/QuorvelScheduleMessageView.h"
#include "Quorvel/MessageViews/QuorvelVoiceMessageView.h"
#include "Quorvel/MessageViews/QuorvelVoiceRecordingView.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// Holds the appearance for the length of one test. It is global state, so the destructor puts
// light back; otherwise a dark run would colour whatever runs next in the process.
class Appearance {
 public:
  explicit Appearance(bool dark) { SetDarkAppearance(dark); }
  ~Appearance() { SetDarkAppearance(false); }
};

// A bubble-like card around |content|, the way the message cell holds it.
std::shared_ptr<UIView> Bubble(const UIColor& colour, CGRect frame) {
  // The content is not added here. Callers add it themselves with a frame inset from the bubble's
  // edges, for example {12, 12, 240, h} in a bubble 264 wide.
  auto bubble = std::make_shared<UIView>();
  bubble->setBackgroundColor(colour);
  bubble->setCornerRadius(18);
  bubble->setFrame(frame);
  return bubble;
}

// The parameter is true for dark. A test places views in root(), which starts as an empty screen,
// then calls shoot() with a point where it knows which colour must show.
class ScreenshotTest : public ::testing::TestWithParam<bool> {
 protected:
  ScreenshotTest() : appearance_(GetParam()) {
    // A fixed zone keeps the times in the pictures the same on machines set to other zones.
    Theme::setTimeZoneID("Asia/Shanghai");
    screen_ = std::make_shared<UIViewController>();
    driver_.show(screen_);
    screen_->view()->setBackgroundColor(Theme::background());
  }
  ~ScreenshotTest() override { Theme::setTimeZoneID(""); }

  // Writes the window and checks the pixel at |point| has |expected|'s colour.
  void shoot(const std::string& name, CGPoint point, const UIColor& expected) {
    // Pending work runs first and layout follows, so the picture shows settled frames.
    driver_.pump();
    screen_->view()->layoutIfNeeded();
    // The suffix keeps the dark run from overwriting the light picture of the same test.
    const std::string path =
        driver_.keepScreenshot("message_views_" + name + (GetParam() ? "_dark" : "_light"));
    // A failed ASSERT returns from shoot() only, so the calling test goes on with its next
    // statement.
    ASSERT_FALSE(path.empty());
    const quorvel::testing::Screenshot image = driver_.readScreenshot(path);
    ASSERT_FALSE(image.isNull());
    const quorvel::testing::ScreenPixel pixel = image.pixelAt(point);
    // The expected colour is resolved for the appearance the window was drawn in. Channels are
    // then compared on a 0 to 1 scale, where 0.02 allows about 5 steps of 255 for rounding.
    const RGBA want = expected.resolved(GetParam());
    EXPECT_NEAR(pixel.red / 255.0, want.red, 0.02) << path;
    EXPECT_NEAR(pixel.green / 255.0, want.green, 0.02) << path;
    EXPECT_NEAR(pixel.blue / 255.0, want.blue, 0.02) << path;
  }
  UIView& root() { return *screen_->view(); }

  // Declared first so that it is set before the driver and the screen exist, and destroyed after
  // both.
  Appearance appearance_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_;
};

// Blends |top| at its alpha over the opaque |below|.
UIColor Over(const UIColor& top, const UIColor& below, bool dark) {
  // Both colours are resolved for one appearance, so the result is a fixed colour. A channel of
  // 0.5 at alpha 0.14 over 1.0 gives 0.5 * 0.14 + 1.0 * 0.86 = 0.93, the value a screenshot pixel
  // should have.
  const RGBA t = top.resolved(dark), b = below.resolved(dark);
  return UIColor(t.red * t.alpha + b.red * (1 - t.alpha),
                 t.green * t.alpha + b.green * (1 - t.alpha),
                 t.blue * t.alpha + b.blue * (1 - t.alpha));
}

TEST_P(ScreenshotTest, CallPill) {
  const double width = root().bounds().width;
  const struct {
    const char* title;
    const char* subtitle;
    const char* time;
    const char* symbol;
  } calls[] = {
      {"语音通话", "通话结束", "09:05", "phone.fill"},
      {"视频通话", "通话中", "10:12", "phone.fill"},
      {"多人语音通话", "当前有 3 位参与者", "11:30", "person.3.fill"},
      {"这是一个非常非常长的多人视频通话标题，会先缩小再被裁切", "通话结束", "23:59",
       "person.3.fill"},
  };
  // The first pill starts at 80 and its content 14 points lower, so the sample at y 84 meets only
  // the capsule's fill. Half the width keeps it away from the round ends.
  double y = 80;
  for (const auto& c : calls) {
    auto row = std::make_shared<UIView>();
    row->setFrame({0, y, width, 49});
    root().addSubview(row);
    auto call = std::make_shared<QuorvelCallMessageView>();
    row->addSubview(call);
    // No bottom or height constraint is given: the call view brings its own height of 49, and the
    // row only supplies width and position.
    NSLayoutConstraint::activateConstraints({
        call->leadingAnchor().constraintEqualToAnchor(row->leadingAnchor()),
        call->trailingAnchor().constraintEqualToAnchor(row->trailingAnchor()),
        call->topAnchor().constraintEqualToAnchor(row->topAnchor()),
    });
    call->configure(c.title, c.subtitle, c.time, c.symbol);
    // Sets the same time again, so the picture shows the pill after both steps have run in order.
    call->applyTimestamp(c.time);
    // A pill of 49 plus a gap of 16.
    y += 65;
  }
  // The capsule's wash of the call colour, above the first pill's text.
  shoot("call_pill", {width / 2, 80 + 4},
        Over(Theme::callHighlight().withAlphaComponent(0.14), Theme::background(), GetParam()));
}

TEST_P(ScreenshotTest, VoiceRecordingBar) {
  const double width = root().bounds().width;
  auto bar = std::make_shared<QuorvelVoiceRecordingView>();
  // The bar is asked for its height before it is placed; 1e6 stands for unlimited height. The
  // second bar uses the same height and sits 20 points below the first.
  const double height = bar->sizeThatFits({width, 1e6}).height;
  bar->setFrame({0, 200, width, height});
  root().addSubview(bar);
  bar->update(false, 3725);
  auto paused = std::make_shared<QuorvelVoiceRecordingView>();
  paused->setFrame({0, 200 + height + 20, width, height});
  root().addSubview(paused);
  paused->update(true, 42);
  // The sample lies 6 points in from the first bar's left and top edges, where its own background
  // shows.
  shoot("voice_recording_bar", {6, 206}, Theme::surface());
}

TEST_P(ScreenshotTest, ScheduleMessage) {
  // Adds one bubble and returns its bottom edge, from which the caller places the next one. The
  // bubble's 264 is the 240 of content plus 12 on either side, and the 280 taken off for an
  // outgoing one adds a right margin of 16.
  const auto add = [&](const QuorvelSchedule& schedule, bool outgoing, double y) {
    const UIColor colour = outgoing ? Theme::outgoingBubble() : Theme::incomingBubble();
    auto schedule_view = std::make_shared<QuorvelScheduleMessageView>();
    // Configured before it is measured, because the height depends on which details the schedule
    // has.
    schedule_view->configure(schedule, outgoing);
    const CGSize fit = schedule_view->sizeThatFits({240, 1e6});
    auto bubble =
        Bubble(colour, {outgoing ? root().bounds().width - 280 : 16, y, 264, fit.height + 24});
    schedule_view->setFrame({12, 12, 240, fit.height});
    bubble->addSubview(schedule_view);
    root().addSubview(bubble);
    return bubble->frame().maxY();
  };
  // 1 May 2026 09:00 to 10:30 in Shanghai.
  double y = add({"s1", "产品评审会", 1777597200000, 1777602600000, "3 号会议室", "请提前准备原型"},
                 false, 80);
  // The sparse case: no end time, and the last two texts empty.
  add({"s2", "周五聚餐", 1777597200000, std::nullopt, "", ""}, true, y + 16);
  // The point is 6 points in from both edges of the first bubble. It is about 17 points from the
  // centre of the corner's 18-point rounding, so just inside the bubble, and it is still outside
  // the content, which starts at 12.
  shoot("schedule_message", {22, 86}, Theme::incomingBubble());
}

TEST_P(ScreenshotTest, DayRowAndUnreadMarker) {
  const double width = root().bounds().width;
  double y = 80;
  // The third text is the unread marker, and its row is the one sampled below. The point counts on
  // rows of 34: 80 + 2 * 34 + 17 = 165 is the middle of the third row, so it must move if
  // kRowHeight changes.
  for (const char* text : {"2025年12月31日", "昨天", "未读消息", "今天"}) {
    auto cell = std::make_shared<QuorvelDateSeparatorCell>();
    cell->setFrame({0, y, width, QuorvelDateSeparatorCell::kRowHeight});
    root().addSubview(cell);
    cell->configureUnreadMarker(text);
    cell->layoutIfNeeded();
    y += QuorvelDateSeparatorCell::kRowHeight;
  }
  // The marker's accent wash, just inside its left end.
  shoot("day_row", {width / 2 - 30, 80 + 2 * 34 + 17},
        Over(Theme::accent().withAlphaComponent(0.12), Theme::background(), GetParam()));
}

TEST_P(ScreenshotTest, MentionText) {
  const std::map<std::string, std::string> names = {{"u1", "张三"}, {"u2", "张三丰"}};
  // The samples cover a mention of everyone, two names where one is the beginning of the other,
  // and an @ inside a mail address. How they are marked can be judged only in the picture, since
  // the pixel check looks at the bubble.
  const struct {
    const char* text;
    int64_t type;
    bool outgoing;
  } messages[] = {
      {"@所有人 今天下午三点开会，请准时参加", 2, false},
      {"@张三丰 和 @张三，文档发你们了 😀", 1, true},
      {"邮箱是 a@张三.com，不是提及", 1, false},
  };
  double y = 80;
  for (const auto& m : messages) {
    auto label = std::make_shared<QuorvelMentionLabel>();
    // Zero means no limit, so a long text wraps at the 250 points offered below.
    label->setNumberOfLines(0);
    label->applyMentionText(m.text, Theme::regular15(),
                            m.outgoing ? UIColor::white() : Theme::textPrimary(), m.type, names);
    const CGSize fit = label->sizeThatFits({250, 1e6});
    // An outgoing bubble ends 16 points from the right edge. Its width is the text plus 14 on
    // either side, so x depends on the measured text and can only be worked out after
    // sizeThatFits.
    const double x = m.outgoing ? root().bounds().width - 16 - fit.width - 28 : 16;
    auto bubble = Bubble(m.outgoing ? Theme::outgoingBubble() : Theme::incomingBubble(),
                         {x, y, fit.width + 28, fit.height + 20});
    label->setFrame({14, 10, fit.width, fit.height});
    bubble->addSubview(label);
    root().addSubview(bubble);
    y = bubble->frame().maxY() + 12;
  }
  // The point is 24 points in from the bubble's left, past the rounding of 18, and 2 points below
  // its top, above the text that starts at 10.
  shoot("mention_text", {40, 82}, Theme::incomingBubble());
}

TEST_P(ScreenshotTest, PollMessage) {
  const auto add = [&](const QuorvelPoll& poll, const std::vector<int64_t>& counts,
                       const std::set<int64_t>& voted,
                       const std::vector<std::vector<QuorvelPollParticipant>>& voters,
                       bool outgoing, double y) {
    auto poll_view = std::make_shared<QuorvelPollMessageView>();
    // The height of 10 is provisional. The poll can be measured only once it is configured, and
    // the bubble then gets its real height with 12 points above and below.
    auto bubble = Bubble(outgoing ? Theme::outgoingBubble() : Theme::incomingBubble(),
                         {outgoing ? root().bounds().width - 280 : 16, y, 264, 10});
    root().addSubview(bubble);
    bubble->addSubview(poll_view);
    poll_view->configure(poll, counts, voted, voters, outgoing, {});
    const double height = poll_view->sizeThatFits({240, 1e6}).height;
    poll_view->setFrame({12, 12, 240, height});
    bubble->setFrame({bubble->frame().x, y, 264, height + 24});
    return y + height + 24;
  };
  // Voter lists line up with the counts by option: three voters for the first and one for the
  // second match {3, 1, 0}, and the third option needs no list. The polls themselves must be ones
  // init accepts, as its result is dereferenced at once.
  const std::vector<QuorvelPollParticipant> voters = {
      {"u1", std::nullopt}, {"u2", std::nullopt}, {"u3", std::nullopt}};
  // A single choice the user has voted in, locked, and a multiple choice
  // with one local choice made.
  double y = add(*QuorvelPoll::init("p1", "周五团建去哪里？", {"爬山", "看电影", "吃火锅"}, false),
                 {3, 1, 0}, {0}, {voters, {voters[0]}}, false, 80);
  add(*QuorvelPoll::init("p2", "午饭想吃什么（可多选）", {"面条", "米饭", "沙拉"}, true), {1, 2, 0},
      {}, {}, true, y + 16);
  // Tapped after both bubbles have their final frames, so that the option is where the driver
  // looks for it. The tap goes to the second poll, and the sampled bubble belongs to the first.
  driver_.tap("pollOption.p2.2");
  shoot("poll_message", {22, 86}, Theme::incomingBubble());
}

TEST_P(ScreenshotTest, VoiceMessage) {
  // An incoming voice ready to play, an outgoing one, and one downloading
  // (its button disabled).
  const struct {
    bool outgoing;
    const char* duration;
    double width;
  } voices[] = {{false, "8 秒", 200}, {true, "75 秒", 200}, {false, "3700 秒", 200}};
  double y = 80;
  // Keeps the views at hand so that the last one can be pressed after the loop.
  std::vector<std::shared_ptr<QuorvelVoiceMessageView>> views;
  for (const auto& v : voices) {
    auto bubble = Bubble(
        v.outgoing ? Theme::outgoingBubble() : Theme::incomingBubble(),
        {v.outgoing ? root().bounds().width - 16 - v.width - 24 : 16, y, v.width + 24, 32 + 20});
    root().addSubview(bubble);
    // The loader returns a task but never calls its completion, so a download once started stays
    // unfinished and the picture can catch that state. Nothing is fetched from the network.
    auto voice = std::make_shared<QuorvelVoiceMessageView>(
        CGRect{12, 10, v.width, 32}, [](const std::string&, const std::string&,
                                        std::function<void(std::optional<std::string>)>) {
          return std::make_shared<platform::http::HttpTask>([] {});
        });
    bubble->addSubview(voice);
    voice->configure(v.outgoing, v.duration, std::nullopt, "https://cdn.example.com/v/a.m4a", {},
                     {});
    views.push_back(voice);
    // The bubble's height of 52, made of 32 for the voice and 10 above and below, plus a gap of
    // 12.
    y += 32 + 20 + 12;
  }
  // With no local file given and only a remote address, the press on the third voice starts the
  // download that the loader above leaves open.
  views.back()->playButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The play button's accent disc, left of its symbol.
  shoot("voice_message", {16 + 12 + 4, 80 + 10 + 16}, Theme::accent());
}

// A picture for thumbnails: a sky fading into a green hill.
std::string LandscapeJPEG(int width, int height) {
  auto bitmap = std::make_shared<CGImage>(width, height);
  auto& rgba = bitmap->rgba();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Four bytes per pixel, row after row. The cast makes the whole index size_t arithmetic, so
      // a large picture does not overflow int.
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      // The hill's edge is a wave around 62 % of the height. At a height of 270 that is 167.4,
      // give or take 12, and rows below it are hill.
      const bool hill = y > height * 0.62 + 12 * std::sin(x * 0.05);
      // Multiplying before the integer division keeps the fade: at y 135 of 270 it gives 120 + 50
      // = 170, whereas 135 / 270 first would give 0.
      p[0] = hill ? 60 : uint8_t(120 + 100 * y / height);
      p[1] = hill ? uint8_t(150 + 40 * x / width) : uint8_t(180 + 50 * y / height);
      p[2] = hill ? 70 : 240;
      p[3] = 255;
    }
  }
  // If encoding fails the result is an empty string rather than an error.
  return UIImageJPEGRepresentation(*UIImage::imageWithCGImage(bitmap), 0.9).value_or("");
}

TEST_P(ScreenshotTest, AttachmentCard) {
  using Kind = QuorvelMessageContentKind::Case;
  // A null badge or remote leaves that field of the message unset, which differs from setting an
  // empty text.
  struct Sample {
    const char* name;
    Kind kind;
    const char* title;
    const char* subtitle;
    bool thumbnail;
    const char* badge;
    const char* remote;
  };
  const Sample samples[] = {
      {"image", Kind::image, "图片", "1280×720", true, "2 张", nullptr},
      {"image_remote", Kind::image, "图片", "等待下载", false, nullptr,
       "https://cdn.example.com/p/a"},
      {"sticker", Kind::sticker, "表情", "😀 开心", false, nullptr, nullptr},
      {"video", Kind::video, "视频", "00:42", true, "00:42", nullptr},
      {"location", Kind::location, "北京市海淀区中关村大街 1 号", "", false, "位置", nullptr},
      {"link", Kind::link, "Quorvel 使用指南：从入门到精通", "example.com", false, nullptr,
       nullptr},
      {"file", Kind::file, "季度报告-2026年第四季度最终版.pdf", "2.4 MB", false, nullptr,
       "https://cdn.example.com/d/r.pdf"},
      {"contact", Kind::contact, "张三 🐼", "", false, nullptr, nullptr},
      {"composite", Kind::composite, "群聊的聊天记录", "共 12 条消息", false, nullptr, nullptr},
      {"red_packet", Kind::redPacket, "恭喜发财，大吉大利", "红包", false, nullptr, nullptr},
  };
  // Encoded once and shared by the samples that show a thumbnail.
  const std::string thumbnail = LandscapeJPEG(442, 270);
  const double width = root().bounds().width;
  for (const Sample& sample : samples) {
    std::vector<std::shared_ptr<QuorvelMessageAttachmentView>> cards;
    double y = 80;
    // Both directions go into one picture, the outgoing card below the incoming one.
    for (bool outgoing : {false, true}) {
      QuorvelDisplayMessage m;
      m.senderUserId = outgoing ? "me" : "u-zhang";
      m.isOutgoing = outgoing;
      m.status = 1;
      m.contentKind = sample.kind;
      m.contentTitle = sample.title;
      m.contentSubtitle = sample.subtitle;
      if (sample.thumbnail) m.previewThumbnailData = thumbnail;
      // The null checks are required, because a std::string must not be made from a null pointer.
      if (sample.badge) m.previewBadgeText = sample.badge;
      if (sample.remote) m.remoteMediaURL = sample.remote;
      if (sample.kind == Kind::link) {
        m.text = "分享一篇文章给你 👀";
        m.linkURL = "https://example.com/guide/getting-started";
      }
      if (sample.kind == Kind::contact) m.contactUserId = "u-zhangsan";
      auto card = std::make_shared<QuorvelMessageAttachmentView>();
      card->configure(m);
      // The returned width, not the 260 offered, sizes the bubble and sets the x of an outgoing
      // one, so narrow cards still end 16 points from the right edge.
      const CGSize size = card->sizeThatFits({260, 0});
      // Bubbles as the message cell draws them, 10 points around the card.
      auto bubble = Bubble(
          outgoing ? Theme::outgoingBubble() : Theme::incomingBubble(),
          {outgoing ? width - 16 - size.width - 20 : 16, y, size.width + 20, size.height + 20});
      root().addSubview(bubble);
      card->setFrame({10, 10, size.width, size.height});
      bubble->addSubview(card);
      cards.push_back(card);
      y += size.height + 20 + 16;
    }
    // The screen's own background, above the first bubble.
    shoot(std::string("attachment_") + sample.name, {4, 40}, Theme::background());
    // A card's superview is its bubble, so this clears both bubbles from the screen before the
    // next sample starts again at y 80.
    for (const auto& card : cards) card->superview()->removeFromSuperview();
  }
}

// Runs each test above twice and names the runs by appearance, as in
// Appearances/ScreenshotTest.CallPill/Dark.
INSTANTIATE_TEST_SUITE_P(Appearances, ScreenshotTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
