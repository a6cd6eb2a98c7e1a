// The program's processes as the window benchmarks measure them from outside:
// its process tree, the web process, CPU time and PSS from /proc.
import fs from 'node:fs';

function childrenOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {}
  }
  return found;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) all.push(...childrenOf(all[i]));
  return all;
}

export function webProcess(pid) {
  return tree(pid).find((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

// utime + stime in clock ticks (100 a second on Linux).
function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

export async function cpuPercent(pid, work) {
  const ticks = cpuTicks(pid);
  const started = Date.now();
  await work();
  return ((cpuTicks(pid) - ticks) / 100) / ((Date.now() - started) / 1000) * 100;
}

// 0 for a process that has ended.
export function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

export function treePssKiB(root) {
  return tree(root).reduce((total, pid) => total + pssKiB(pid), 0);
}
