#include "close_question.h"

namespace quilvane::shell {

CloseQuestion closeQuestion(const UnsavedAtClose& unsaved) {
  CloseQuestion question;
  if (!unsaved.answered) {
    question.primary = "页面没有回应，可能还有加分没有保存到数据库";
    question.secondary =
        "没有能写入恢复文件。直接关闭可能丢失最近的加分；可以继续等待，或先导出备份再关闭。";
    return question;
  }
  question.primary = (unsaved.awards > 0 ? "还有 " + std::to_string(unsaved.awards) + " 次加分"
                                         : std::string("还有名单的更改")) +
                     "没有保存到数据库";
  const std::string cause = "数据库暂时无法写入（可能被其他程序占用，或磁盘已满）。";
  if (unsaved.file.empty()) {
    question.secondary = cause + "这些内容也无法写入恢复文件：" + unsaved.error +
                         "\n\n直接关闭会丢失它们；请继续等待，或先导出备份再关闭。";
  } else {
    question.secondary = cause + "这些内容已另存到恢复文件，下次启动时可以恢复：\n" + unsaved.file +
                         "\n\n可以继续等待数据库，先导出备份再关闭，或直接关闭。";
  }
  return question;
}

}  // namespace quilvane::shell
