/*
 * Fills a two-section table with hand-made messages that pass through the same day-row and
 * grouping functions a list of messages needs. The constructor builds both sample lists, which
 * stay fixed afterwards. The row count and the cell callback each pick a section's list with
 * samplesOf and expand it through dateRows with the stored now_, so both arrive at the same row
 * order. The cell callback then takes a day cell or a message cell by the kind of the row. A
 * tapped mention comes back from the message cell through a weak callback and ends in an alert.
 */
#include "Quorvel/MessageViews/QuorvelMessagePreviewViewController.h"

#include <chrono>
#include <utility>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;
using Screen = QuorvelMessagePreviewViewController;

namespace {

// Milliseconds, the unit of sentAt and of every |now| here, so offsets can be subtracted directly:
// 12 * kHour is 43,200,000.
constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;

// The people of the samples.
struct Person {
  // Plain pointers to string literals, which live as long as the program and let the people below
  // be constexpr.
  const char* id;
  const char* name;
};
// The id decides the side of a message: Sample marks a message as outgoing exactly when its sender
// has this id.
constexpr Person kMe{"me", "我"};
constexpr Person kContact{"alex", "Alex"};
constexpr Person kThirdUser{"mia", "Mia"};
constexpr Person kCardContact{"sam", "Sam Carter"};
constexpr Person kSystem{"system", "系统"};

constexpr char kSiteName[] = "Wikipedia";
constexpr char kPageTitle[] = "Instant messaging";
constexpr char kPageURL[] = "https://en.wikipedia.org/wiki/Instant_messaging";
constexpr char kGreeting[] = "Hi Mia, any updates on this?";

// Reads the wall clock and not a steady one, because the samples are sorted into calendar days.
int64_t CurrentMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Derives all identifiers from |number|, which therefore has to be unique across both lists: 103
// gives the id "preview-103", the messageId 103 and the messageUid 103000.
QuorvelDisplayMessage Sample(int64_t number, const Person& sender, int64_t sentAt, Kind kind,
                             std::string title, std::string subtitle) {
  QuorvelDisplayMessage m;
  m.id = "preview-" + std::to_string(number);
  m.messageId = number;
  m.messageUid = number * 1000;
  m.senderUserId = sender.id;
  m.senderDisplayName = sender.name;
  m.sentAt = sentAt;
  // Wrapping one side in std::string makes this compare characters; two bare const char* would
  // compare addresses.
  m.isOutgoing = std::string(sender.id) == kMe.id;
  // Stays in force for samples that don't go through Receipts, such as the incoming ones.
  m.status = 1;
  m.contentKind = kind;
  m.contentTitle = std::move(title);
  m.contentSubtitle = std::move(subtitle);
  return m;
}

// Puts the same text into title, subtitle and text, so a reader of any of the three fields finds
// it. |kind| is overridden for the system notice, which is otherwise built like a text.
QuorvelDisplayMessage TextSample(int64_t number, const Person& sender, int64_t sentAt,
                                 const std::string& text, Kind kind = Kind::text) {
  QuorvelDisplayMessage m = Sample(number, sender, sentAt, kind, text, text);
  m.text = text;
  return m;
}

// Changes |m| in place and returns the same object, so a call can sit inside push_back, which then
// copies it. The non-const reference needs a named variable; the result of Sample can't be passed
// directly.
QuorvelDisplayMessage& Receipts(QuorvelDisplayMessage& m, int64_t status, bool delivered,
                                bool read) {
  m.status = status;
  m.isDelivered = delivered;
  m.isRead = read;
  return m;
}

// An asset of the app as JPEG bytes; none when the app lacks it.
std::optional<std::string> AssetJPEG(const std::string& name) {
  std::shared_ptr<UIImage> image = UIImage::imageNamed(name);
  if (!image || image->isPlaceholder()) return std::nullopt;
  return UIImageJPEGRepresentation(*image, 0.82);
}

QuorvelPollParticipant Participant(const Person& person) { return {person.id, std::nullopt}; }

// The outer position is the option index, so the three lists match the three options of both
// sample polls. A poll with another number of options needs its own lists. The vote counts are set
// separately and aren't derived from these people: the first poll gives option 0 12 votes but
// lists two participants.
std::vector<std::vector<QuorvelPollParticipant>> SampleParticipants() {
  return {{Participant(kContact), Participant(kThirdUser)},
          {Participant(kCardContact), Participant(kContact)},
          {Participant(kThirdUser), Participant(kCardContact)}};
}

QuorvelPoll SamplePoll(std::string id, std::string question, std::vector<std::string> options) {
  QuorvelPoll poll;
  poll.id = std::move(id);
  poll.question = std::move(question);
  poll.options = std::move(options);
  poll.allowsMultipleSelection = false;
  return poll;
}

}  // namespace

// Members are initialised in the order of their declaration, which puts now_ last. The sample
// lists are therefore built from the parameter; reading now_ in their initialisers would read an
// unset value.
Screen::QuorvelMessagePreviewViewController(std::optional<int64_t> nowMillis)
    : tableView(std::make_shared<UITableView>(UITableViewStyle::plain)),
      bubbleSamples(sampleMessages(nowMillis.value_or(CurrentMillis()))),
      cardSamples(sampleRows(nowMillis.value_or(CurrentMillis()))),
      now_(nowMillis.value_or(CurrentMillis())) {}

// Runs from the oldest message to the newest, and new samples should keep that order, since day
// rows and group positions depend on neighbours. The list spans eight hours, so it can cross
// midnight: opened at 09:00, samples 1 and 2 fall at 21:00 and 21:01 of the previous day and
// sample 3 at 03:00 today.
std::vector<QuorvelDisplayMessage> Screen::sampleMessages(int64_t now) {
  std::vector<QuorvelDisplayMessage> samples;
  // Uses the same name constant as the mention map below, so the text after the @ and the
  // mentioned name stay equal if the contact changes.
  const std::string greeting = std::string("Hey @") + kContact.name + ", how are you doing today?";
  QuorvelDisplayMessage first = TextSample(1, kContact, now - 12 * kHour, greeting);
  first.mentionType = 1;
  first.mentionedUserIds = {kContact.id};
  first.mentionedUserDisplayNames = {{kContact.id, kContact.name}};
  samples.push_back(first);
  QuorvelDisplayMessage second =
      TextSample(2, kMe, now - 12 * kHour + kMinute, "I’m doing good man, thanks what about you?");
  samples.push_back(Receipts(second, 7, true, true));
  samples.push_back(TextSample(3, kContact, now - 6 * kHour, "I’m good man. Check out this video"));
  // Samples 4 and 5 are the one adjacent pair from the same sender in this list, 30 seconds apart.
  QuorvelDisplayMessage fourth = TextSample(4, kMe, now - 5 * kHour, "BROOOOO");
  samples.push_back(Receipts(fourth, 1, true, false));
  QuorvelDisplayMessage fifth = TextSample(5, kMe, now - 5 * kHour + 30000, "THIS IS MADD!!!");
  samples.push_back(Receipts(fifth, 1, true, false));
  samples.push_back(TextSample(6, kSystem, now - 4 * kHour, "你撤回了一条消息", Kind::system));
  return samples;
}

// The position in the list follows the time, not the number: 114 stands right after 104 because it
// is sent 85 minutes before |now|, between 90 and 80. Numbers serve as identifiers only, so a new
// card takes an unused number and the place its time calls for.
std::vector<QuorvelDisplayMessage> Screen::sampleRows(int64_t now) {
  std::vector<QuorvelDisplayMessage> samples;
  // Loaded and encoded once here because two samples use each of these thumbnails.
  const std::optional<std::string> imageThumbnail = AssetJPEG("message_image_thumbnail");
  const std::optional<std::string> linkThumbnail = AssetJPEG("message_link_thumbnail");

  QuorvelDisplayMessage image =
      Sample(101, kMe, now - 3 * kHour, Kind::image, "图片", "点击查看图片");
  image.previewThumbnailData = imageThumbnail;
  samples.push_back(Receipts(image, 7, true, true));

  QuorvelDisplayMessage images =
      Sample(102, kMe, now - 3 * kHour + 20000, Kind::multiImage, "多张图片", "3 张图片");
  images.previewBadgeText = "3";
  images.previewThumbnailData = imageThumbnail;
  samples.push_back(Receipts(images, 1, true, false));

  QuorvelDisplayMessage quote = Sample(103, kContact, now - 2 * kHour, Kind::quote, "引用",
                                       "A longer quoted message preview");
  quote.text = kGreeting;
  // Filled in by hand: sender, digest, kind and thumbnail are not looked up from another sample,
  // so editing one doesn't change this quote.
  QuorvelQuotePreview quoted;
  quoted.messageUid = 102000;
  quoted.senderUserId = kThirdUser.id;
  quoted.senderDisplayName = kThirdUser.name;
  quoted.messageDigest = "Sunset";
  quoted.messageKind = Kind::image;
  quoted.thumbnailData = AssetJPEG("message_reply_thumbnail");
  quote.quote = quoted;
  samples.push_back(quote);

  // Durations and file sizes in these samples are finished display text; nothing here computes or
  // formats them.
  QuorvelDisplayMessage voice =
      Sample(104, kMe, now - 90 * kMinute, Kind::audio, "语音消息", "12 秒");
  samples.push_back(Receipts(voice, 1, true, false));
  samples.push_back(Sample(114, kContact, now - 85 * kMinute, Kind::audio, "语音消息", "05:00"));

  QuorvelDisplayMessage location =
      Sample(105, kContact, now - 80 * kMinute, Kind::location, "位置", "上海中心大厦");
  location.previewThumbnailData = AssetJPEG("message_location_map");
  samples.push_back(location);

  QuorvelDisplayMessage file =
      Sample(106, kMe, now - 70 * kMinute, Kind::file, "NewDocument.pdf", "12.4 MB");
  samples.push_back(Receipts(file, 1, true, false));
  samples.push_back(
      Sample(115, kContact, now - 65 * kMinute, Kind::file, "New Document.pdf", "1,2 MB"));

  QuorvelDisplayMessage video =
      Sample(107, kContact, now - 60 * kMinute, Kind::video, "视频", "点击查看视频");
  video.previewThumbnailData = linkThumbnail;
  samples.push_back(video);

  QuorvelDisplayMessage card =
      Sample(108, kMe, now - 50 * kMinute, Kind::contact, kCardContact.name, "联系人名片");
  card.contactUserId = kCardContact.id;
  samples.push_back(Receipts(card, 1, true, false));

  samples.push_back(
      Sample(109, kContact, now - 40 * kMinute, Kind::call, "视频通话", "通话结束 03:26"));
  samples.push_back(Sample(116, kContact, now - 35 * kMinute, Kind::call, "未接来电", ""));

  QuorvelDisplayMessage poll =
      Sample(110, kMe, now - 30 * kMinute, Kind::poll, "投票", "What do you want to eat?");
  poll.poll = SamplePoll("preview-poll", "What do you want to eat?", {"Pizza", "Sushi", "Noodles"});
  poll.pollVoteCounts = {12, 8, 5};
  // Indexes count from zero, so this marks "Pizza". In the incoming poll, index 1 marks "Option
  // 1", which stands second in its list.
  poll.pollVotedOptionIndexes = {0};
  poll.pollParticipantsByOption = SampleParticipants();
  samples.push_back(Receipts(poll, 1, true, false));

  QuorvelDisplayMessage incomingPoll =
      Sample(117, kContact, now - 25 * kMinute, Kind::poll, "投票", "What do you want to eat?");
  incomingPoll.poll = SamplePoll("preview-incoming-poll", "What do you want to eat ?",
                                 {"Option 2", "Option 1", "Option 3"});
  incomingPoll.pollVoteCounts = {10, 10, 10};
  incomingPoll.pollVotedOptionIndexes = {1};
  incomingPoll.pollParticipantsByOption = SampleParticipants();
  samples.push_back(incomingPoll);

  samples.push_back(Sample(111, kContact, now - 20 * kMinute, Kind::redPacket, "红包", "恭喜发财"));

  QuorvelDisplayMessage link =
      Sample(112, kContact, now - 10 * kMinute, Kind::link, kSiteName, kPageTitle);
  link.text = kGreeting;
  link.previewThumbnailData = linkThumbnail;
  link.linkURL = kPageURL;
  samples.push_back(link);

  // The copy keeps text, title, thumbnail and address. Everything Sample derived from the number
  // and the sender has to be replaced by hand, or two samples would share an identity and this one
  // would still count as incoming.
  QuorvelDisplayMessage ownLink = link;
  ownLink.id = "preview-113";
  ownLink.messageId = 113;
  ownLink.messageUid = 113000;
  ownLink.senderUserId = kMe.id;
  ownLink.senderDisplayName = kMe.name;
  ownLink.isOutgoing = true;
  ownLink.sentAt = now - 5 * kMinute;
  samples.push_back(Receipts(ownLink, 7, true, false));
  return samples;
}

std::vector<ChatDisplayRow> Screen::dateRows(const std::vector<QuorvelDisplayMessage>& samples,
                                             int64_t nowMillis) {
  return ChatDisplayRowsWithDays(samples, nowMillis);
}

QuorvelMessageGroupPosition Screen::groupPosition(
    size_t index, const std::vector<QuorvelDisplayMessage>& samples) {
  return QuorvelMessageGroupPositionAt(samples, index);
}

std::optional<std::string> Screen::sectionTitle(int section) {
  if (section == 0) return "气泡消息";
  if (section == 1) return "业务卡片";
  return std::nullopt;
}

std::shared_ptr<UIView> Screen::makeSectionHeader(int section) {
  auto header = std::make_shared<UIView>();
  auto label = std::make_shared<UILabel>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  // A section without a title gets an empty label, so the header view is never null.
  label->setText(sectionTitle(section).value_or(""));
  header->addSubview(label);
  // Trailing and bottom constants are negative because they move the label inwards from those
  // edges. With the header height of 30, the margins of 8 and 4 leave 18 for the label.
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 16),
      label->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -16),
      label->topAnchor().constraintEqualToAnchor(header->topAnchor(), 8),
      label->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor(), -4),
  });
  return header;
}

void Screen::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(Theme::background());
  setTitle("消息样式预览");

  // shared_from_this needs a controller already owned by a shared_ptr, which can't be the case
  // inside the constructor. That is why the table is connected here, and why the screen must be
  // created through a shared_ptr.
  auto self = std::static_pointer_cast<Screen>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  tableView->setSeparatorStyleNone(true);
  // Cells get their height from their own constraints; the estimate below only serves for rows
  // that haven't been measured yet.
  tableView->setRowHeight(UITableView::kAutomaticDimension);
  tableView->setEstimatedRowHeight(120);
  tableView->setBackgroundColor(UIColor::clear());
  auto background = std::make_shared<UIImageView>(UIImage::imageNamed("chat_background"));
  background->setContentMode(UIViewContentMode::scaleAspectFill);
  // Aspect fill can scale the picture beyond the view's bounds, so the overflow has to be cut off.
  background->setClipsToBounds(true);
  tableView->setBackgroundView(background);
  tableView->setContentInset({12, 0, 24, 0});
  // Both reuse identifiers must be registered before the table asks for its first cell, since
  // cellForRowAt dequeues by them.
  tableView->registerCell(QuorvelMessageCell::kReuseIdentifier, [](const std::string& id) {
    return std::make_shared<QuorvelMessageCell>(UITableViewCellStyle::defaultStyle, id);
  });
  tableView->registerClass<QuorvelDateSeparatorCell>(QuorvelDateSeparatorCell::kReuseIdentifier);
  tableView->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Has to come before the constraints are activated: they tie the table to view(), and both need
  // a common ancestor by then.
  view()->addSubview(tableView);
  NSLayoutConstraint::activateConstraints({
      tableView->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor()),
      tableView->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor()),
      tableView->bottomAnchor().constraintEqualToAnchor(view()->bottomAnchor()),
      tableView->topAnchor().constraintEqualToAnchor(view()->safeAreaLayoutGuide().topAnchor()),
  });
}

// Returns a reference without copying. The empty list is static so that the reference for an
// unknown section stays valid after the call.
const std::vector<QuorvelDisplayMessage>& Screen::samplesOf(int section) const {
  static const std::vector<QuorvelDisplayMessage> none;
  if (section == 0) return bubbleSamples;
  if (section == 1) return cardSamples;
  return none;
}

int Screen::numberOfRowsInSection(UITableView&, int section) {
  if (section != 0 && section != 1) return 0;
  // Counts day rows along with messages, so the result is larger than the sample count whenever a
  // day row is added: six bubbles on one day make seven rows.
  return static_cast<int>(dateRows(samplesOf(section), now_).size());
}

std::shared_ptr<UITableViewCell> Screen::cellForRowAt(UITableView& table,
                                                      const NSIndexPath& indexPath) {
  const std::vector<QuorvelDisplayMessage>& samples = samplesOf(indexPath.section);
  const std::vector<ChatDisplayRow> rows = dateRows(samples, now_);
  // Guards the indexing below; a row outside the list gets a blank cell.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= rows.size()) {
    return std::make_shared<UITableViewCell>();
  }
  // Refers into the local |rows|, so it must not be used after this call, for instance from within
  // the action below.
  const ChatDisplayRow& row = rows[static_cast<size_t>(indexPath.row)];
  if (row.kind == ChatDisplayRow::Kind::date) {
    auto cell = std::dynamic_pointer_cast<QuorvelDateSeparatorCell>(
        table.dequeueReusableCell(QuorvelDateSeparatorCell::kReuseIdentifier, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    cell->configureUnreadMarker(row.dateText);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QuorvelMessageCell>(
      table.dequeueReusableCell(QuorvelMessageCell::kReuseIdentifier, indexPath));
  if (!cell) return std::make_shared<UITableViewCell>();
  QuorvelMessageCell::Actions actions;
  // A strong pointer in the action could close a ring from controller to table to cell and back,
  // keeping the screen alive. With the weak one, a tap after the screen is gone does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  actions.mention = [weak](const QuorvelMentionTarget& target) {
    if (auto self = std::static_pointer_cast<Screen>(weak.lock())) self->showMentionAlert(target);
  };
  // row.index is the position in |samples|, not in the table: below a single day row, table row 1
  // has index 0. Neighbours must be looked up with it, as indexPath.row would be shifted by the
  // day rows. The comparison is false just for the last sample, as with index 5 of 6.
  cell->configure(row.display, groupPosition(row.index, samples), true, false,
                  row.index + 1 < samples.size(), std::nullopt, std::move(actions));
  return cell;
}

void Screen::showMentionAlert(const QuorvelMentionTarget& target) {
  // A mention of all members ignores userId; any other kind appends it, so the id "alex" gives
  // "已关联用户：alex".
  const std::string message = target.kind == QuorvelMentionTarget::Kind::allMembers
                                  ? "已关联当前群聊的所有成员"
                                  : "已关联用户：" + target.userId;
  auto alert = UIAlertController::make("提及成员", message, UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle, nullptr));
  present(alert, true);
}
