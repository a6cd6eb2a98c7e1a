// The class management dialog's content: the class shown (rename, remove,
// a new term) and the members selected in the roster (rename one, move to
// another class, remove). It only draws; what each control does is passed in.
//   classes: every class; klass: the class shown; selected: its selected members
//   absent: the ids of the members absent today
//   on: { renameClass(name), removeClass(), newTerm(), renameMember(name),
//         moveMembers(classId), removeMembers(), markAbsent(absent), close() }
import { node, button } from './elements.js';

export function manageView({ classes, klass, selected, absent = new Set(), on }) {
  const box = node('div', 'manage-view');
  const head = node('header');
  const title = node('h2', '', '管理班级与成员');
  title.id = 'manage-title';
  const close = button('×', () => on.close(), 'history-close manage-close');
  close.setAttribute('aria-label', '关闭');
  head.append(title, close);

  const classPart = node('section', 'manage-part');
  classPart.setAttribute('aria-label', '班级');
  classPart.append(node('h3', '', `班级「${klass.name}」`),
    nameForm({ label: '班级名称', value: klass.name, id: 'manage-class-name', submit: '重命名班级', on: on.renameClass }));
  const classActions = node('div', 'manage-actions');
  const remove = button('删除班级', () => on.removeClass(), 'manage-danger');
  remove.id = 'manage-remove-class';
  if (classes.length === 1) {
    remove.disabled = true;
    remove.title = '至少保留一个班级';
  }
  const term = button('新学期：积分清零', () => on.newTerm(), 'manage-term');
  term.id = 'manage-new-term';
  classActions.append(term, remove);
  classPart.append(classActions);

  const memberPart = node('section', 'manage-part');
  memberPart.setAttribute('aria-label', '所选成员');
  memberPart.append(node('h3', '', '所选成员'));
  if (selected.length === 0) {
    memberPart.append(node('p', 'manage-hint', '请先在名单中勾选成员，再回到这里重命名、移动或删除。'));
  } else {
    memberPart.append(node('p', 'manage-hint', `已选 ${selected.length} 人：${shortList(selected)}`));
    if (selected.length === 1) {
      memberPart.append(nameForm({ label: '成员姓名', value: selected[0].name, id: 'manage-member-name',
        submit: '重命名成员', on: on.renameMember }));
    }
    const others = classes.filter((other) => other.id !== klass.id);
    if (others.length) memberPart.append(moveForm(others, on.moveMembers));
    const removeMembers = button(`删除所选 ${selected.length} 人`, () => on.removeMembers(), 'manage-danger');
    removeMembers.id = 'manage-remove-members';
    const actions = node('div', 'manage-actions');
    const absentCount = selected.filter((member) => absent.has(member.id)).length;
    if (absentCount < selected.length) {
      const mark = button('今天缺勤', () => on.markAbsent(true), 'manage-absent');
      mark.id = 'manage-mark-absent';
      actions.append(mark);
    }
    if (absentCount > 0) {
      const clear = button('取消缺勤', () => on.markAbsent(false), 'manage-absent');
      clear.id = 'manage-clear-absent';
      actions.append(clear);
    }
    actions.append(removeMembers);
    memberPart.append(actions);
  }

  const problem = node('p', 'manage-problem');
  problem.id = 'manage-problem';
  problem.setAttribute('role', 'alert');
  box.append(head, classPart, memberPart, problem);
  return box;
}

// Shows a refusal in the dialog in its own words.
export function showManageProblem(dialog, text) {
  dialog.querySelector('#manage-problem').textContent = text;
}

function nameForm({ label, value, id, submit, on }) {
  const form = node('form', 'manage-name');
  const caption = node('label', '', label);
  const field = node('input');
  field.type = 'text';
  field.id = id;
  field.value = value;
  field.autocomplete = 'off';
  caption.htmlFor = id;
  const send = node('button', '', submit);
  send.type = 'submit';
  form.append(caption, field, send);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    on(field.value);
  });
  return form;
}

function moveForm(others, onMove) {
  const form = node('form', 'manage-move');
  const caption = node('label', '', '移到班级');
  const list = node('select');
  list.id = 'manage-target';
  caption.htmlFor = list.id;
  for (const other of others) {
    const option = node('option', '', other.name);
    option.value = other.id;
    list.append(option);
  }
  const send = node('button', '', '移动（积分随人）');
  send.type = 'submit';
  form.append(caption, list, send);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    onMove(list.value);
  });
  return form;
}

function shortList(members) {
  const names = members.slice(0, 6).map((member) => member.name).join('、');
  return members.length > 6 ? `${names} 等` : names;
}
