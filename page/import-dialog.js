// The import dialog: names pasted one a line into a class, new or chosen,
// with a preview of what the import would do (importPlan) before it is made.
import { node, byId } from './elements.js';
import { importNames, importPlan } from './roster-rules.js';
import { board, viewState, platform, setBoard, savedDocument } from './state.js';
import { notice } from './notice.js';
import { fillClassOptions, render } from './render.js';
import { selectClass, resetClassView } from './board-controls.js';
import { pick } from './roster-panel.js';

function previewImport() {
  const plan = importPlan({
    classes: board.classes,
    chosenId: byId('import-class').value,
    names: importNames(byId('names').value),
    newName: byId('new-class').value,
    replaceChecked: byId('replace-demo').checked,
  });
  byId('new-class-field').hidden = !plan.creating;
  byId('replace-option').hidden = !plan.samplesOnly;
  const preview = [node('p', '', plan.hint)];
  if (plan.names.length) preview.push(node('p', 'preview-names', plan.names.join('、')));
  byId('preview').replaceChildren(...preview);
  byId('confirm-import').disabled = !plan.ready;
  return plan;
}

function openImport() {
  byId('names').value = '';
  byId('new-class').value = '';
  byId('replace-demo').checked = false;
  const classList = byId('import-class');
  fillClassOptions(classList);
  const creating = node('option', '', '＋ 新建班级');
  creating.value = '';
  classList.append(creating);
  classList.value = board.activeClassId;
  previewImport();
  byId('import-dialog').showModal();
  byId('names').focus();
}

function changeImportClass() {
  byId('replace-demo').checked = false;
  previewImport();
  if (byId('import-class').value === '') byId('new-class').focus();
}

// A write the store refuses takes the import back, as a refused restore does:
// the board the store holds stays the one the page shows.
async function submitImport(event) {
  event.preventDefault();
  const plan = previewImport();
  if (!plan.ready) return;

  const kept = JSON.parse(JSON.stringify(board));
  let target = plan.chosen;
  if (!target) {
    target = { id: crypto.randomUUID(), name: plan.newName, members: [] };
    board.classes.push(target);
  }
  selectClass(target.id);
  if (plan.replacing) target.members.length = 0;
  const added = plan.names.map((name) => ({ id: crypto.randomUUID(), name, score: 0 }));
  for (const member of added) target.members.push(member);

  byId('search').value = '';
  viewState.view = 'scene';
  byId('import-dialog').close();
  pick(added[0].id);
  const outcome = await platform.saveChange(savedDocument());
  if (outcome === 'refused') {
    setBoard(kept);
    resetClassView();
    render();
    notice('导入失败，已恢复原名单。');
    return;
  }
  notice(`已加入 ${added.length} 位成员${outcome === 'stored' ? '' : ' · 浏览器未保存'}`);
}

export function attachImportHandlers() {
  const dialog = byId('import-dialog');
  byId('import').addEventListener('click', openImport);
  byId('import-class').addEventListener('change', changeImportClass);
  byId('names').addEventListener('input', previewImport);
  byId('new-class').addEventListener('input', previewImport);
  byId('replace-demo').addEventListener('change', previewImport);
  byId('import-form').addEventListener('submit', submitImport);
  byId('close-import').addEventListener('click', () => dialog.close());
  byId('cancel-import').addEventListener('click', () => dialog.close());
}
