// The one paging rule: both stage views page the class by pageSize, and an
// empty class still has its one (empty) page. Pure functions.
export const pageSize = 50;          // members per stage page

export function pageCount(memberCount) {
  return Math.max(1, Math.ceil(memberCount / pageSize));
}

export function clampPage(pageIndex, memberCount) {
  return Math.max(0, Math.min(pageCount(memberCount) - 1, pageIndex));
}

// The page that shows the member at this place in the view's order (0 when absent).
export function pageOf(position) {
  return Math.floor(Math.max(position, 0) / pageSize);
}

// "默认班级 · 8 位成员", or the visible range once the class spans pages.
export function countLine(className, memberCount, pageIndex, visibleCount) {
  const first = pageIndex * pageSize;
  const count = memberCount > pageSize
    ? `${first + 1}–${first + visibleCount} / ${memberCount} 位成员`
    : `${memberCount} 位成员`;
  return `${className} · ${count}`;
}
