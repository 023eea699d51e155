#!/usr/bin/python3
"""The table's headers as a screen reader gets them over AT-SPI.

Starts the program (argv[1]) on a list of two films, finds its table on the
accessibility bus and asks, as Orca does, for each cell's place and then the
table's header of that column and of that row. Exits 0 when every cell names
its column's heading and its row's number, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

# Two films in Windows-1251, as a saved list holds them.
FILMS = ("Солярис\r\nФантастика\r\n1972\r\n166\r\nТарковский\r\n5\r\n"
         "Сталкер\r\n\r\n1979\r\n163\r\n\r\n№1\r\n").encode("cp1251")

# (row, column) of the table, and what a reader is to hear there.
CASES = [
    ((2, 3), ("1979", "Год", "2")),
    ((1, 1), ("Солярис", "Название", "1")),
    ((2, 6), ("№1", "Оценка", "2")),
    ((1, 5), ("Тарковский", "Режиссер", "1")),
]


def find(acc, role, depth=0):
    if acc is None or depth > 12:
        return None
    try:
        if acc.getRole() == role:
            return acc
        for i in range(acc.childCount):
            found = find(acc.getChildAtIndex(i), role, depth + 1)
            if found:
                return found
    except Exception:  # an object gone while walked
        return None
    return None


def table_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(150):
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    table = find(app, pyatspi.ROLE_TABLE)
                    if table:
                        return table
            except Exception:
                pass
        time.sleep(0.2)
    return None


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "films.fff")
        with open(path, "wb") as f:
            f.write(FILMS)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen([sys.argv[1], path], env=env)
        try:
            table = table_of(program.pid)
            if not table:
                print("the program's table is not on the accessibility bus")
                return 1
            t = table.queryTable()
            failed = 0
            for (row, col), want in CASES:
                cell = t.getAccessibleAt(row, col)
                index = cell.getIndexInParent()
                at_row, at_col = t.getRowAtIndex(index), t.getColumnAtIndex(index)
                column_header = t.getColumnHeader(at_col)
                row_header = t.getRowHeader(at_row)
                heard = (cell.name,
                         column_header.name if column_header else None,
                         row_header.name if row_header else None)
                mark = "ok" if heard == want else "WRONG"
                failed += heard != want
                print("%s: cell (%d, %d) heard %r, wanted %r" % (mark, row, col, heard, want))
            return 1 if failed else 0
        finally:
            program.terminate()
            program.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
