/*
 * Shows the user agreement as a scrolling-order stack of cards: a header with title and date, one
 * card per section, and a closing note. The wording comes from a static table of heading and body
 * pairs, which viewDidLoad turns into views once. The page holds no other data and makes no
 * requests of its own, so changing the agreement means changing the text here.
 */
#include "Quorvel/Profile/QuorvelUserAgreementViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileInfoBlocks.h"

using namespace platform::uikit;
using Blocks = ProfileInfoBlocks;

QuorvelUserAgreementViewController::QuorvelUserAgreementViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)) {}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::pair<std::string, std::string>>&
QuorvelUserAgreementViewController::sections() {
  // The order here is the order on the page. The numerals are part of the headings, so adding or
  // moving a section means renumbering those after it. The seven days in section seven are plain
  // text, not tied to any constant.
  static const std::vector<std::pair<std::string, std::string>> kSections = {
      {"一、协议范围",
       "本协议适用于你使用 Quorvel 桌面客户端提供的即时通讯、联系人、群组、频道、聊天室、发现页、"
       "消息搜索、通知和客户端诊断等功能。部分功能是否可用，可能取决于账号状态、网络环境、服务端配"
       "置、"
       "系统版本或所在地区。"},
      {"二、服务内容",
       "Quorvel 提供一对一聊天与群聊、好友管理、群资料与群成员管理、公开频道、聊天室、发现页搜索，"
       "以及文本、图片、视频、文件、位置、联系人、语音和贴纸等消息类型；支持引用、@提及、消息搜索、"
       "转发、投票、日程、撤回与删除、通知控制、全局免打扰、黑名单和消息样式预览。具体可用的功能以"
       "客户端"
       "和服务端当前提供的为准。"},
      {"三、账号注册与安全",
       "你应使用真实有效、由你本人控制的手机号或其他凭证注册和登录，妥善保管验证码和登录凭证，不得"
       "出借、"
       "转让或出售账号。发现账号异常或凭证泄露时，请尽快处理并联系我们。"},
      {"四、用户内容与消息责任",
       "你对自己发送或分享的内容负责，并应拥有相应的权利或授权。撤回或删除消息不保证该消息从所有设"
       "备、"
       "通知、备份或依法留存的记录中移除。"},
      {"五、内容规范与禁止行为",
       "你不得利用本服务从事违法犯罪、欺诈、骚扰、垃圾信息、传播恶意程序、盗用账号、绕过访问控制、"
       "批量抓取数据或干扰服务运行等行为。对违反规范的行为，运营方可采取限制功能、删除内容、暂停或"
       "终止"
       "服务等措施。"},
      {"六、系统权限与设备数据",
       "客户端只在功能需要时申请系统权限，包括通知、照片与视频、相机、麦克风和位置，用途与产品介绍"
       "页所列"
       "一致。你可以随时在系统设置中关闭这些权限。选择文件时通过系统选择器完成，客户端不会因此获得"
       "持续访问"
       "你文件的权限。"},
      {"七、日志、崩溃与问题排查",
       "客户端会在本机以加密方式记录连接、生命周期、消息发送状态和失败等日志。只有在你主动选择时，"
       "才会上传"
       "最近七天的日志，必要时附带尚未上报的崩溃报告。请不要在消息中写入密码等敏感信息。"},
      {"八、第三方网络与服务可用性",
       "本服务依赖网络运营商、系统服务、网关、媒体存储和推送等环节，这些环节中断可能导致消息延迟或"
       "无法送达。"
       "客户端会尽力重试，但不承诺服务始终可用。"},
      {"九、知识产权与反馈",
       "Quorvel "
       "的名称、标识、界面和代码等权利归其权利人所有，未经许可不得复制或进行反向工程。你提出的反馈"
       "可被用于改进服务，但这并不使我们获得你所发送内容的权利。"},
      {"十、服务调整与协议变更",
       "我们可能调整功能或修改本协议。协议更新后，本页面会显示新的更新日期；你继续使用本服务即表示"
       "接受更新后"
       "的协议。"},
      {"十一、联系我们",
       "如有问题，请通过官方支持渠道联系我们，并说明设备型号、系统版本、应用版本、发生时间和操作步"
       "骤。上传日志"
       "前，请先确认其中不含你不愿提供的敏感信息。"},
  };
  return kSections;
}

void QuorvelUserAgreementViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("用户协议");
  navigationItem().setTitle("用户协议");
  installBackButton("userAgreementBackButton");
  // Has to come before anything is added, since it supplies the stack that the header, the
  // sections and the note go into.
  contentStack_ = Blocks::installPage(*view(), 14);

  auto header = Blocks::card({16, 16, 16, 16}, 8);
  header->addArrangedSubview(
      Blocks::label("Quorvel 用户协议", Theme::semibold20(), Theme::textPrimary()));
  // The date is a literal and does not follow the text. Section ten tells users that a new date
  // appears after an update, so both have to be edited together.
  header->addArrangedSubview(
      Blocks::label("更新日期：2026 年 8 月 15 日", Theme::medium11(), Theme::accent()));
  header->addArrangedSubview(Blocks::label(
      "请在使用 Quorvel "
      "前认真阅读本协议。开始注册、登录或使用服务，即表示你理解并同意本协议中适用于你的条款。",
      Theme::regular13(), Theme::textSecondary(), 0));
  header->setAccessibilityIdentifier("userAgreementHeader");
  contentStack_->addArrangedSubview(header);

  // All section cards carry the same identifier, so a lookup by it matches the whole group; a
  // single section has to be told apart by its position or heading.
  for (const auto& [heading, body] : sections()) {
    auto card = Blocks::card({14, 16, 14, 16}, 8);
    card->addArrangedSubview(Blocks::label(heading, Theme::semibold15(), Theme::textPrimary()));
    card->addArrangedSubview(Blocks::label(body, Theme::regular13(), Theme::textSecondary(), 0));
    card->setAccessibilityIdentifier("userAgreementSection");
    contentStack_->addArrangedSubview(card);
  }
  // Added straight to the stack without a card, which sets the note apart from the numbered terms.
  contentStack_->addArrangedSubview(
      Blocks::label("本协议页面用于客户端展示当前服务规则。涉及具体法律关系时，以适用法律和正式发布"
                    "的协议文本为准。",
                    Theme::regular11(), Theme::textTertiary(), 0));
}
