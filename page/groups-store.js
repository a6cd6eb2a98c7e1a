// Where the class groups and today's absences live between starts, and the
// keeper of the board's book. The book travels with the roster write it
// belongs to: each write asks `carry(roster)` for the book as it stands
// beside that roster and sends it along when it differs from what the store
// holds (desktop: SaveBoard, one transaction with the roster and the entries;
// browser: its own local-storage key, written with the roster). A member
// removed or moved to another class leaves its group in the same write.
import { bookText, emptyBook, localDay, normalizeBook } from './groups.js';

export const GROUPS_STORAGE_KEY = 'quilvane-groups-v1';

// Local storage under a key of its own, so a book never rides along in a
// backup; storage is reached only when used (merely naming it can throw).
export function browserGroupStorage(storage = () => globalThis.localStorage) {
  return {
    read() {
      try {
        return JSON.parse(storage().getItem(GROUPS_STORAGE_KEY));
      } catch {
        return null;
      }
    },
    write(book) {
      try {
        storage().setItem(GROUPS_STORAGE_KEY, JSON.stringify(book));
        return true;
      } catch {
        return false;
      }
    },
  };
}

// The keeper. `load()` resolves with { skipped, setAside } once the stored
// book is known, or rejects with the store's error, after which the keeper
// never writes a book (it would replace groups it could not read).
//   book(roster)        a copy of the book beside `roster` now (absences of another day are over)
//   replace(book)       a change to the groups or absences (checked by the caller's rules)
//   carry(roster)       the book a write of `roster` must carry, or null when the store has it
//   stored(book)        a write carrying `book` was stored
export function createGroupKeeper({ read, now = () => new Date() }) {
  let current = emptyBook(localDay(now()));
  let storedText = bookText(current);
  let readable = false;

  // What stands beside `roster` now. The keeper's own book is left as it is:
  // a roster change the store refuses is taken back, and the members it
  // dropped must find their groups again.
  function book(roster) {
    return normalizeBook(current, roster, localDay(now())).book;
  }

  return {
    async load(roster) {
      const answer = await read();
      readable = true;
      const { book: loaded, skipped } = normalizeBook(answer, roster, localDay(now()));
      current = loaded;
      // What the store held, as it held it: any difference goes with the next write.
      storedText = answer?.groups && answer?.absent ? rawText(answer) : bookText(emptyBook(localDay(now())));
      const count = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);
      return { skipped: skipped + count(answer?.skipped), setAside: count(answer?.setAside) };
    },
    ready: () => readable,
    book,
    replace(next) {
      current = next;
    },
    carry(roster) {
      if (!readable) return null;
      // A board without groups or absences costs a write nothing more.
      if (!current.groups.length && !current.absent.members.length && storedText === bookText(emptyBook(localDay(now())))) {
        return null;
      }
      const text = bookText(book(roster));
      return text === storedText ? null : JSON.parse(text);
    },
    stored(sent) {
      storedText = bookText(sent);
    },
  };
}

// The stored answer's book in the keeper's own text, whatever it holds.
function rawText(answer) {
  try {
    return bookText({
      groups: answer.groups.map((group) => ({ ...group })),
      absent: { day: answer.absent.day, members: answer.absent.members },
    });
  } catch {
    return '';
  }
}
