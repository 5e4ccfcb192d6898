"""End-to-end scenarios: the real program under a real X server, used from outside."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unicodedata
import unittest

import harness
from harness import App, XServer, wait_until

KORVATELLE = harness.executable("korvatelle")
KORVATELLE_TEXT = harness.executable("korvatelle-text")
MAKESAMPLE = harness.executable(os.path.join("tests", "support", "makesample"))
MAKESCANS = harness.executable(os.path.join("tests", "support", "makescans"))

TITLE = r"^(.+) - (\d+) / (\d+) ページ - (\d+)%( \*)?"
WINDOW = r" / [0-9]+ ページ - [0-9]+%"  # the main window's title, whatever file it names


def title_parts(title):
    match = re.match(TITLE, title)
    if not match:
        raise AssertionError(f"unexpected title {title!r}")
    _, page, count, zoom, mark = match.groups()
    return int(page), int(count), int(zoom), bool(mark)


def tail(title):
    """The title after the file's name: page, count, zoom and mark."""
    match = re.match(TITLE, title)
    if not match:
        raise AssertionError(f"unexpected title {title!r}")
    return title[len(match.group(1)) + 3:]


@unittest.skipUnless(harness.have_tools(), "Xvfb, xdotool or ImageMagick missing")
class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="korvatelle-e2e-")
        cls.shots = os.environ.get("KORVATELLE_SHOTS", os.path.join(cls.dir, "shots"))
        os.makedirs(cls.shots, exist_ok=True)
        cls.pdfs = {}
        for kind in ("sample", "text", "image"):
            path = os.path.join(cls.dir, f"{kind}.pdf")
            subprocess.run([MAKESAMPLE, path, kind], check=True, timeout=60)
            cls.pdfs[kind] = path
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.kill()

    def start(self, *args, home=None, extra_env=None, wait_window=True):
        app = App(self.server, KORVATELLE, args, home=home, extra_env=extra_env, wait_window=wait_window)
        self.apps.append(app)
        return app

    def shot(self, app, name):
        return app.screenshot(os.path.join(self.shots, name))

    def editor_region(self, app):
        x, y, w, h = app.geometry()
        return x + 45, y + 45, w - 90, h - 80

    # 1 ------------------------------------------------------------------------------------
    def test_1_text_pdf_on_the_command_line(self):
        app = self.start(self.pdfs["text"])
        self.assertEqual(app.wait_title(TITLE), "text.pdf - 1 / 3 ページ - 100%")
        png = self.shot(app, "1-text.png")
        self.assertGreater(harness.dark_fraction(png, *self.editor_region(app)), 0.005)

    # 2 ------------------------------------------------------------------------------------
    def test_2_type_and_save_through_the_menu(self):
        app = self.start()
        app.wait_title(TITLE)
        app.type("Hello from the keyboard")
        app.key("shift+Return")  # a line break like any other
        app.type("second line")
        app.wait_title(r" \*$")
        target = os.path.join(self.dir, "typed note.pdf")
        app.key("alt+f")
        app.key("s")  # 上書き保存(&S): untitled, so the save dialog comes
        dialog = wait_until(lambda: [w for w in app.windows_named(".") if w != app.window
                                     and app.title(w) not in ("", "korvatelle", "Korvatelle")] or None,
                            what="the save dialog")[0]
        app.key("ctrl+a", window=dialog)
        app.type(target, window=dialog)
        app.key("Return", window=dialog)
        title = app.wait_title("PDFを保存しました$")
        self.assertTrue(title.endswith("  -  PDFを保存しました"))
        self.assertFalse(title_parts(title)[3])
        self.assertTrue(os.path.exists(target))
        text = subprocess.run([KORVATELLE_TEXT, "extract", target], capture_output=True, check=True).stdout
        self.assertEqual(text.decode(), "Hello from the keyboard\r\nsecond line")
        pages = subprocess.run(["pdftotext", target, "-"], capture_output=True, check=True).stdout.decode()
        self.assertEqual(pages.strip("\f\n").splitlines(), ["Hello from the keyboard", "second line"])
        self.shot(app, "2-saved.png")

    # 3 ------------------------------------------------------------------------------------
    def test_3_image_pdf_zoom_and_page_turning(self):
        app = self.start(self.pdfs["image"])
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 3 ページ - 100%")
        x, y, w, h = app.geometry()
        time.sleep(0.5)
        png = self.shot(app, "3-image.png")
        self.assertGreater(harness.colourful_fraction(png, x + w // 2 - 20, y + h // 2 - 20, 40, 40), 0.9)
        centre = (x + w // 2, y + h // 2)
        app.wheel(*centre, up=True, ctrl=True)      # the view zooms by 1.15, and the title follows
        self.assertEqual(title_parts(app.wait_title(r"115%"))[2], 115)
        app.key("alt+v")
        app.key("i")                                # 拡大(&I): 1.15 x 1.25 = 1.4375
        self.assertEqual(title_parts(app.wait_title(r"144%"))[2], 144)
        # Zoomed in, the page is taller than the view: the wheel scrolls it to its bottom edge first,
        # and the next notch turns the page.
        app.wheel(*centre, up=False)
        self.assertEqual(title_parts(app.title())[0], 1)
        for _ in range(30):
            if title_parts(app.title())[0] == 2:
                break
            app.wheel(*centre, up=False)
        self.assertEqual(title_parts(app.wait_title(r"2 / 3"))[0], 2)
        time.sleep(0.5)
        png = self.shot(app, "3-image-page-2.png")
        self.assertGreater(harness.colourful_fraction(png, x + w // 2 - 20, y + h // 2 - 20, 40, 40), 0.9)
        app.key("Next")                              # PageDown turns pages zoomed in as at fit
        self.assertEqual(title_parts(app.wait_title(r"3 / 3"))[0], 3)
        app.key("Home")
        self.assertEqual(title_parts(app.wait_title(r"1 / 3"))[0], 1)
        app.key("alt+v")
        app.key("n")                                # 次のページ(&N)
        self.assertEqual(title_parts(app.wait_title(r"2 / 3"))[0], 2)

    # 4 ------------------------------------------------------------------------------------
    def bar_rows(self, png, x, y0, y1):
        """First and last row of the bar: four rows of its fill, its line, three rows of fill.
        Looked for as that pattern, since antialiased text has pixels of the fill's grey too."""
        column = harness.column(png, x, y0, y1)
        fill, line = (190, 190, 190), (100, 100, 100)
        for i in range(4, len(column) - 3):
            if column[i] == line and all(column[j] == fill for j in (*range(i - 4, i), *range(i + 1, i + 4))):
                return y0 + i - 4, y0 + i + 3
        self.fail("the splitter bar is not on screen")

    def test_4_split_layout_bar_follows_the_pointer(self):
        app = self.start(self.pdfs["sample"])
        app.wait_title(TITLE)
        app.xdotool("windowmove", "--sync", app.window, 0, 0)  # the first window is centred: room below
        app.xdotool("windowsize", "--sync", app.window, 900, 760)
        wait_until(lambda: app.geometry()[2:] == (900, 760), what="the new window size")
        time.sleep(1.0)
        x, y, w, h = app.geometry()
        column_x = x + w // 2
        top, bottom = self.bar_rows(self.shot(app, "4-split.png"), column_x, y, y + h)
        middle = (top + bottom) // 2
        target = middle - 150  # the first window is large: the bar starts low, near its lowest place
        app.drag(column_x, middle, column_x, target)
        top, bottom = self.bar_rows(self.shot(app, "4-split-dragged.png"), column_x, y, y + h)
        self.assertLessEqual(abs((top + bottom) // 2 - target), 1, (top, bottom, target, middle, y))
        app.drag(column_x, (top + bottom) // 2, column_x, y + 5)  # far above: the upper pane keeps 80 px
        top, _ = self.bar_rows(self.shot(app, "4-split-clamped.png"), column_x, y, y + h)
        self.assertGreater(top - y, 80)

    # 5 ------------------------------------------------------------------------------------
    def test_5_replace_all_with_keys_only(self):
        app = self.start(self.pdfs["text"])
        app.wait_title(TITLE)
        app.key("alt+e")
        app.key("r")  # 置き換え(&R)...
        dialog = wait_until(lambda: [w for w in app.windows_named(".") if w != app.window
                                     and app.title(w) not in ("", "korvatelle", "Korvatelle")] or None,
                            what="the replace dialog")[0]
        app.type("the", window=dialog)
        app.key("Tab", window=dialog)
        app.type("THE", window=dialog)
        app.key("alt+a", window=dialog)  # すべて置換(&A)
        box = app.find_window(r"^Korvatelle$")
        self.assertEqual(app.title(box), "Korvatelle")  # the program's name, not the executable's
        self.shot(app, "5-replace-all.png")
        # "the" stands twice on each of the three pages, always in lower case. The box is read, past
        # its icon and above its button, once it has drawn its text.
        message = wait_until(lambda: re.search(r"(\d+)件置き換えました", app.read_window(box, 50, 35)),
                             what="the text of the message box")
        self.assertEqual(message.group(1), "6")
        app.key("Return", window=box)
        self.assertTrue(app.title().endswith(" *"))
        wait_until(lambda: not app.windows_named(r"^Korvatelle$"), what="the message box to close")
        app.key("ctrl+a", "ctrl+c")
        original = subprocess.run([KORVATELLE_TEXT, "extract", self.pdfs["text"]], capture_output=True,
                                  check=True).stdout.decode()
        self.assertEqual(original.count("the"), 6)
        expected = original.replace("the", "THE").replace("\r\n", "\n")
        self.assertEqual(app.clipboard_text().replace("\r\n", "\n").rstrip("\n"), expected.rstrip("\n"))

    # 6 ------------------------------------------------------------------------------------
    def test_6_close_with_unsaved_changes_and_placement(self):
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        app = self.start(home=home)
        app.wait_title(TITLE)
        app.xdotool("windowmove", "--sync", app.window, 140, 90)
        app.xdotool("windowsize", "--sync", app.window, 760, 540)
        time.sleep(0.3)
        app.type("unsaved words")
        app.wait_title(r" \*$")
        app.request_close()
        question = app.find_window(r"^Korvatelle$")
        self.shot(app, "6-question.png")
        app.key("Escape", window=question)  # Cancel keeps the window and the text
        wait_until(lambda: not app.windows_named(r"^Korvatelle$"), what="the question to close")
        self.assertTrue(app.running())
        geometry = app.geometry()
        app.request_close()
        question = app.find_window(r"^Korvatelle$")
        app.key("alt+n", window=question)   # No: close without saving
        self.assertEqual(app.wait_exit(), 0)
        profile = os.path.join(home, ".config", "アプリケーション ウィザードで生成されたローカル アプリケーション",
                               "korvatelle.conf")
        with open(profile, encoding="utf-8") as f:
            self.assertIn("Placement", f.read())
        again = self.start(home=home)
        again.wait_title(TITLE)
        self.assertEqual(again.geometry(), geometry)

    # 7 ------------------------------------------------------------------------------------
    def test_7_drop_a_pdf_on_the_window(self):
        app = self.start()
        app.wait_title(TITLE)
        upper = os.path.join(self.dir, "B.PDF")
        shutil.copy(self.pdfs["text"], upper)
        note = os.path.join(self.dir, "a.txt")
        with open(note, "w") as f:
            f.write("not a pdf")
        x, y, w, h = app.geometry()
        self.assertTrue(harness.drop_files(self.server, app.window, [note, upper], x + w // 2, y + h // 2))
        self.assertEqual(app.wait_title(r"1 / 3"), "B.PDF - 1 / 3 ページ - 100%")
        # The other file was not opened, and the window says so.
        note_box = app.find_window(r"^Korvatelle$")
        self.shot(app, "7-not-opened.png")
        self.assertIn("開いていません", app.read_window(note_box, skip_left=60, skip_bottom=50, languages="jpn+eng"))
        app.key("Return", window=note_box)
        wait_until(lambda: not app.windows_named(r"^Korvatelle$"), what="the note to close")
        png = self.shot(app, "7-dropped.png")
        self.assertGreater(harness.dark_fraction(png, *self.editor_region(app)), 0.005)

    # 8 ------------------------------------------------------------------------------------
    def dialog(self, app, pattern, what):
        return wait_until(lambda: [w for w in app.windows_named(pattern) if w != app.window] or None,
                          what=what)[0]

    def test_8_saving_over_a_pdf_it_did_not_write(self):
        original = os.path.join(self.dir, "report from elsewhere.pdf")
        shutil.copy(self.pdfs["text"], original)
        with open(original, "rb") as f:
            before = f.read()
        app = self.start(original)
        app.wait_title(TITLE)
        app.type("X")
        app.wait_title(r" \*$")
        app.key("alt+f")
        app.key("s")  # 上書き保存(&S)
        box = app.find_window(r"^Korvatelle$")
        time.sleep(0.5)
        self.shot(app, "8-replace-question.png")
        text = app.read_window(box, psm=3)
        # The question names what each answer does, in Japanese; Enter (キャンセル, the default,
        # whose framed button the recogniser does not always read) writes nothing.
        for words in ("画像", "保存しますか", "レイアウトを保って保存", "上書き(T)"):
            self.assertIn(words, text)
        for words in ("Yes", "No", "Cancel"):
            self.assertNotIn(words, text)
        app.key("Return", window=box)  # キャンセル, the default: nothing is written
        wait_until(lambda: not app.windows_named(r"^Korvatelle$"), what="the question to close")
        with open(original, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertTrue(title_parts(app.title())[3])
        app.key("alt+f")
        app.key("s")
        app.key("alt+t", window=app.find_window(r"^Korvatelle$"))  # テキストだけのPDFで上書き(&T)
        app.wait_title("PDFを保存しました$")
        info = subprocess.run([KORVATELLE_TEXT, "info", original], capture_output=True, check=True).stdout.decode()
        self.assertIn("source=attachment", info)
        app.type("Y")
        app.wait_title(r" \*$")
        app.key("alt+f")
        app.key("s")  # ours now: saved without a question
        app.wait_title("PDFを保存しました$")
        self.assertFalse(app.windows_named(r"^Korvatelle$"))
        text = subprocess.run([KORVATELLE_TEXT, "extract", original], capture_output=True, check=True).stdout
        self.assertTrue(text.decode().startswith("XY第1章"))

    # 9 ------------------------------------------------------------------------------------
    def test_9_save_as_asks_about_the_name_pdf_makes(self):
        existing = os.path.join(self.dir, "report.txt.pdf")
        with open(existing, "wb") as f:
            f.write(b"keep me")
        app = self.start()
        app.wait_title(TITLE)
        app.type("overwrite check")
        app.wait_title(r" \*$")
        app.key("alt+f")
        app.key("a")  # 名前を付けて保存(&A)...
        dialog = self.dialog(app, r"^名前を付けて保存$", "the Japanese save dialog")
        app.key("ctrl+a", window=dialog)
        app.type(os.path.join(self.dir, "report.txt"), window=dialog)
        app.key("Return", window=dialog)
        question = app.find_window(r"^Korvatelle$")
        time.sleep(0.5)
        self.shot(app, "9-overwrite-question.png")
        # The Latin file name in the Japanese sentence reads reliably with both models; the No
        # button shows by its access key, いいえ(&N), which leads back to the dialog.
        text = app.read_window(question, psm=3, languages="jpn+eng")
        for words in ("report.txt.pdf", "置き換えますか"):
            self.assertIn(words, text)
        for words in ("Yes", "No", "replace"):
            self.assertNotIn(words, text)
        app.key("alt+n", window=question)  # いいえ(&N): back to the dialog
        dialog = self.dialog(app, r"^名前を付けて保存$", "the save dialog again")
        app.key("Escape", window=dialog)
        wait_until(lambda: not app.windows_named(r"^名前を付けて保存$"), what="the dialog to close")
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "report.txt")))
        self.assertTrue(title_parts(app.title())[3])

    # 10 -----------------------------------------------------------------------------------
    def test_10_second_file_on_the_command_line(self):
        app = self.start(self.pdfs["text"], self.pdfs["image"])
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 3 ページ - 100%")
        app.kill()
        note = app.process.stderr.read().decode()
        self.assertIn("開くのは最初のファイルだけです", note)
        self.assertIn(self.pdfs["image"], note)

    # 11 -----------------------------------------------------------------------------------
    def test_11_editor_text_at_96_dpi_and_twice_the_scale(self):
        """Pictures of Latin and kana in the editor, to be looked at: IPA Mincho as designed."""
        source = os.path.join(self.dir, "glyphs.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write("PDF DDD Hello PDF\r\nかなカナ あいうえお さしすせそ 漢字を表示\r\nPDFのテキスト")
        target = os.path.join(self.dir, "glyphs.pdf")
        subprocess.run([KORVATELLE_TEXT, "write", source, target], check=True, timeout=60)
        for name, env in (("96dpi", {}), ("2x", {"QT_SCALE_FACTOR": "2"})):
            app = self.start(target, extra_env=env)
            app.wait_title(TITLE)
            time.sleep(0.5)
            png = self.shot(app, f"11-editor-{name}.png")
            self.assertGreater(harness.dark_fraction(png, *self.editor_region(app)), 0.001)
            app.kill()
    # 12 -----------------------------------------------------------------------------------
    def test_12_keyboard_shortcuts(self):
        app = self.start()
        app.wait_title(TITLE)
        app.type("find me, then find me again")
        app.wait_title(r" \*$")
        app.key("ctrl+plus")
        self.assertEqual(title_parts(app.wait_title(r"125%"))[2], 125)
        app.key("ctrl+minus")
        app.key("ctrl+minus")
        self.assertEqual(title_parts(app.wait_title(r"80%"))[2], 80)
        app.key("ctrl+0")
        self.assertEqual(title_parts(app.wait_title(r"100%"))[2], 100)
        app.key("F3")  # nothing searched yet: the find dialog
        dialog = self.dialog(app, r"^検索$", "the find dialog")
        app.type("find me", window=dialog)
        app.key("alt+f", window=dialog)  # 次を検索(&F)
        app.key("Escape", window=dialog)
        wait_until(lambda: not app.windows_named(r"^検索$"), what="the find dialog to close")
        app.key("F3")
        app.key("ctrl+c")
        self.assertEqual(app.clipboard_text(), "find me")
        app.key("alt+e")
        app.key("a")  # すべて選択(&A)
        app.key("alt+e")
        app.key("c")  # コピー(&C)
        wait_until(lambda: app.clipboard_text() == "find me, then find me again", what="the menu's copy")
        app.key("ctrl+h")
        dialog = self.dialog(app, r"^置換$", "the replace dialog")
        app.key("Escape", window=dialog)
        wait_until(lambda: not app.windows_named(r"^置換$"), what="the replace dialog to close")
        target = os.path.join(self.dir, "shortcut note.pdf")
        app.key("ctrl+s")  # untitled: the save dialog, as the menu item does
        dialog = self.dialog(app, r"^名前を付けて保存$", "the save dialog")
        app.key("ctrl+a", window=dialog)
        app.type(target, window=dialog)
        app.key("Return", window=dialog)
        app.wait_title("PDFを保存しました$")
        text = subprocess.run([KORVATELLE_TEXT, "extract", target], capture_output=True, check=True).stdout
        self.assertEqual(text.decode(), "find me, then find me again")
        app.key("ctrl+q")  # nothing unsaved: the window closes at once
        self.assertEqual(app.wait_exit(), 0)

    # 13 -----------------------------------------------------------------------------------
    def test_13_recognise_a_scan_and_save_its_text(self):
        scan = os.path.join(self.dir, "scan.pdf")
        subprocess.run([MAKESCANS, "--small", scan], check=True, timeout=120)
        with open(os.path.join(self.dir, "scan.txt"), encoding="utf-8") as f:
            source = f.read()
        app = self.start(scan)
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 2 ページ - 100%")
        app.key("alt+e")
        app.key("Up")      # 文字認識(&O), the last item
        app.key("Return")
        progress = app.find_window(r"^文字認識$")
        self.shot(app, "13-progress.png")
        wait_until(lambda: not app.windows_named(r"^文字認識$"), timeout=180, what="the recognition to end")
        title = app.wait_title(r" \*$")
        self.assertEqual(title_parts(title)[:2], (1, 2))
        x, y, w, h = app.geometry()
        # The editor under the page image shows the recognised text once it has repainted.
        wait_until(lambda: harness.dark_fraction(self.shot(app, "13-recognised.png"),
                                                 x + 45, y + h * 3 // 4, w - 90, h // 4 - 20) > 0.002,
                   what="the recognised text in the editor")

        target = os.path.join(self.dir, "recognised.pdf")
        app.key("alt+f")
        app.key("a")  # 名前を付けて保存(&A)...
        dialog = wait_until(lambda: [w for w in app.windows_named(".") if w not in (app.window, progress)
                                     and app.title(w) not in ("", "korvatelle", "Korvatelle")] or None,
                            what="the save dialog")[0]
        app.key("ctrl+a", window=dialog)
        app.type(target, window=dialog)
        app.key("Return", window=dialog)
        app.wait_title("PDFを保存しました$")
        text = subprocess.run([KORVATELLE_TEXT, "extract", target], capture_output=True, check=True).stdout.decode()
        pages = text.split("\r\n\r\n")
        self.assertEqual(len(pages), 2, text)
        self.assertLess(error_rate(source, text), 0.1, text)


    # 14 -----------------------------------------------------------------------------------
    def test_14_read_columns_in_reading_order_from_the_view_menu(self):
        path = os.path.join(self.dir, "縦書き.pdf")
        if subprocess.run([MAKESAMPLE, path, "vertical"], timeout=60).returncode != 0:
            self.skipTest("the Mincho font file of the fixtures is not installed")
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        app = self.start(path, home=home)
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 3 ページ - 100%")
        app.key("ctrl+a", "ctrl+c")
        lines = app.clipboard_text().replace("\r\n", "\n")
        self.assertTrue(lines.startswith("四季の随筆\n\n\n冬秋夏春\n"), lines[:40])  # a character per line
        self.assertIn("左の段の一行目です。左の段は上から下右の段の一行目です。", lines)  # the columns' rows joined

        app.key("alt+v")
        self.shot(app, "14-view-menu.png")
        app.key("t")  # 段組み・縦書きを読み順で読む(&T)
        columns = ["春の野に出て若菜摘む。", "夏は夜、月の頃はさらなり。", "秋は夕暮れ、山の端近う。", "冬はつとめて、雪の降りたる。"]

        def read_again():
            app.key("ctrl+a", "ctrl+c")
            text = app.clipboard_text()
            return text if text and columns[0] in text else None

        text = wait_until(read_again, what="the text read in columns").replace("\r\n", "\n")
        self.shot(app, "14-columns.png")
        expected = subprocess.run([KORVATELLE_TEXT, "extract", "--vertical", path], capture_output=True,
                                  check=True).stdout.decode().replace("\r\n", "\n")
        self.assertEqual(text.rstrip("\n"), expected.rstrip("\n"))
        self.assertEqual(text.split("\n")[:8], ["四季の随筆", "", "", *columns, ""])
        self.assertIn("\n二ページ目は横書きです。\n", text)
        self.assertTrue(text.endswith("\n".join(["三ページ目は二段組みです。", "", "左の段の一行目です。左の段は上から下",
                                                  "へ読み、読み終えたら右の段の一番上へ", "移ります。",
                                                  "右の段の一行目です。右の段も上から下", "へ読みます。最後まで読んだら次の頁へ",
                                                  "右の段の最後の行です。"])), text[-200:])
        self.assertFalse(title_parts(app.title())[3])  # read, not edited

        # The setting outlives the run: the next start reads columns at once.
        app.key("ctrl+q")
        self.assertEqual(app.wait_exit(), 0)
        again = self.start(path, home=home)
        again.wait_title(TITLE)
        again.key("ctrl+a", "ctrl+c")
        self.assertEqual(again.clipboard_text().replace("\r\n", "\n").rstrip("\n"), expected.rstrip("\n"))

    # 15 -----------------------------------------------------------------------------------
    def test_15_file_name_that_is_not_utf8_on_the_command_line(self):
        """The name is passed on as the bytes the file system holds: あい in Shift_JIS."""
        path = os.path.join(os.fsencode(self.dir), b"\x82\xa0\x82\xa2.pdf")
        shutil.copyfile(self.pdfs["text"], path)
        app = self.start(path)
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 3 ページ - 100%")
        app.key("ctrl+a", "ctrl+c")
        expected = subprocess.run([KORVATELLE_TEXT, "extract", self.pdfs["text"]], capture_output=True,
                                  check=True).stdout.decode().replace("\r\n", "\n")
        self.assertEqual(app.clipboard_text().replace("\r\n", "\n"), expected)

    # 16 -----------------------------------------------------------------------------------
    def test_16_unsaved_text_comes_back_after_the_window_is_killed(self):
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        folder = os.path.join(home, ".local", "state", "korvatelle", "recovery")
        app = self.start(home=home)
        app.wait_title(TITLE)
        app.type("lost and found  ")
        app.key("Return")
        app.key("Return")
        app.type("third line")
        app.wait_title(r" \*$")
        copy = os.path.join(folder, f"{app.process.pid}.recovery")
        wait_until(lambda: os.path.exists(copy), what="the recovery copy")
        self.assertEqual(os.stat(copy).st_mode & 0o777, 0o600)
        app.kill()  # SIGKILL: nothing of the window's own runs

        again = self.start(home=home, wait_window=False)
        question = again.find_window(r"^korvatelle$")
        time.sleep(0.5)
        self.shot(again, "16-recover-question.png")
        self.assertIn("復元しますか", again.read_window(question, 50, 35))
        again.key("alt+y", window=question)  # はい(&Y)
        again.window = again.find_window(WINDOW)
        self.assertTrue(title_parts(again.wait_title(TITLE))[3])
        again.key("ctrl+a", "ctrl+c")
        self.assertEqual(again.clipboard_text(), "lost and found  \n\nthird line")
        # The copy is the new window's own now; the ended process's lock went with it.
        pid = again.process.pid
        self.assertEqual(sorted(os.listdir(folder)), [f"{pid}.lock", f"{pid}.recovery"])

        # Closing without saving gives the text up: nothing is offered at the next start.
        again.request_close()
        again.key("alt+n", window=again.find_window(r"^korvatelle$"))
        self.assertEqual(again.wait_exit(), 0)
        self.assertEqual(os.listdir(folder), [])

    # 17 -----------------------------------------------------------------------------------
    @unittest.skipUnless(shutil.which("qpdf") and shutil.which("xclip"), "qpdf or xclip missing")
    def test_17_password_protected_pdf(self):
        locked = os.path.join(self.dir, "locked.pdf")
        subprocess.run(["qpdf", "--encrypt", "open sesame", "owner", "256", "--", self.pdfs["sample"], locked],
                       check=True, timeout=60)
        app = self.start(locked, wait_window=False)
        question = app.find_window(r"^Korvatelle$")
        time.sleep(0.5)
        self.shot(app, "17-password-question.png")
        self.assertIn("パスワード", app.read_window(question, 0, 35))
        app.type("open seasme", window=question)      # a typing error: asked again
        app.key("Return", window=question)
        wait_until(lambda: "違います" in app.read_window(app.find_window(r"^Korvatelle$"), 0, 35),
                   what="the question saying the password was wrong")
        question = app.find_window(r"^Korvatelle$")
        app.type("open sesame", window=question)
        app.key("Return", window=question)
        app.window = app.find_window(WINDOW)
        self.assertEqual(tail(app.wait_title(TITLE)), "1 / 4 ページ - 100%")
        x, y, w, h = app.geometry()
        app.click(x + w // 2, y + 80)                  # the page view above the text takes the keys
        app.key("Next")
        self.assertEqual(title_parts(app.wait_title(r"2 / 4"))[0], 2)
        app.key("Next")
        self.assertEqual(title_parts(app.wait_title(r"3 / 4"))[0], 3)
        self.shot(app, "17-password-page-3.png")
        app.click(x + w // 2, y + h - 60)              # the editor
        app.key("ctrl+a")
        app.key("alt+e")
        app.key("c")                                   # コピー(&C)
        copied = wait_until(lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=app.env,
                                                   capture_output=True, timeout=10).stdout.decode() or None,
                            what="the copied text on the clipboard")
        with open(os.path.join(self.dir, "pw"), "w") as f:
            f.write("open sesame\n")
        expected = subprocess.run([KORVATELLE_TEXT, "extract", "--password-file", os.path.join(self.dir, "pw"), locked],
                                  capture_output=True, check=True).stdout.decode()
        self.assertEqual(copied.replace("\r\n", "\n").rstrip("\n"), expected.replace("\r\n", "\n").rstrip("\n"))
        self.assertFalse(title_parts(app.title())[3])  # copying changes nothing

    # 18 -----------------------------------------------------------------------------------
    def test_18_change_a_word_and_save_into_the_original_layout(self):
        original = os.path.join(self.dir, "layout original.pdf")
        shutil.copy(self.pdfs["text"], original)
        target = os.path.join(self.dir, "layout kept.pdf")
        app = self.start(original)
        app.wait_title(TITLE)
        # "第1章　サンプル / Sample chapter 1": the caret goes before "Sample" and selects it.
        app.key("ctrl+Home")
        app.key(*["Right"] * 11)
        app.key(*["shift+Right"] * 6)
        app.type("Simple")
        app.wait_title(r" \*$")
        app.key("alt+f")
        app.key("l")  # 元のレイアウトで保存(&L)...
        dialog = self.dialog(app, r"^元のレイアウトで保存$", "the layout-keeping save's dialog")
        app.key("ctrl+a", window=dialog)
        app.type(target, window=dialog)
        app.key("Return", window=dialog)
        title = app.wait_title("元のレイアウトでPDFを保存しました$", timeout=60)
        self.assertFalse(title_parts(title)[3])
        self.shot(app, "17-layout-saved.png")

        def pages(path):
            text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, check=True).stdout
            return text.decode().split("\f")

        before, after = pages(original), pages(target)
        self.assertEqual(len(before), len(after))
        self.assertIn("Sample chapter 1", before[0])
        self.assertEqual(after[0], before[0].replace("Sample", "Simple"))
        self.assertEqual(after[1:], before[1:])

        def render(path, page):
            prefix = os.path.join(self.dir, f"render-{os.path.basename(path)}-{page}")
            subprocess.run(["pdftoppm", "-gray", "-r", "50", "-f", str(page), "-l", str(page), "-singlefile",
                            path, prefix], check=True)
            with open(prefix + ".pgm", "rb") as f:
                data = f.read()
            _, width, height, _, pixels = re.match(rb"(P5)\s+(\d+)\s+(\d+)\s+(\d+)\s(.*)", data, re.S).groups()
            return int(width), int(height), pixels

        # Pages without a change draw the same; on the first, only the band of the changed line.
        for page in (2, 3):
            self.assertEqual(render(original, page), render(target, page))
        width, height, a = render(original, 1)
        _, _, b = render(target, 1)
        changed_rows = {i // width for i in range(width * height) if abs(a[i] - b[i]) > 40}
        self.assertTrue(changed_rows, "the changed word does not show")
        box = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", original, "-"],
                             capture_output=True, check=True).stdout.decode()
        word = re.search(r'yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Sample<', box)
        top, bottom = (float(v) * 50 / 72 for v in word.groups())
        self.assertGreaterEqual(min(changed_rows), top - 3)
        self.assertLessEqual(max(changed_rows), bottom + 3)

        # Opened again, the file gives the edited text, and the item stays on for it.
        text = subprocess.run([KORVATELLE_TEXT, "extract", target], capture_output=True, check=True).stdout.decode()
        self.assertTrue(text.startswith("第1章　サンプル / Simple chapter 1"))

        # The window holds the new file, and 上書き保存 keeps its layout, without a question; the
        # original stays as it was.
        with open(original, "rb") as f:
            original_bytes = f.read()
        app.type("X")
        app.wait_title(r" \*$")
        app.key("ctrl+s")
        title = app.wait_title("元のレイアウトでPDFを保存しました$", timeout=60)
        self.assertFalse(title_parts(title)[3])
        self.assertFalse(app.windows_named(r"^Korvatelle$"))
        self.shot(app, "18-layout-saved-again.png")
        again = pages(target)
        self.assertEqual(len(again), len(before))
        self.assertIn("SimpleX chapter 1", again[0])
        self.assertEqual(again[1:], before[1:])
        for page in (2, 3):
            self.assertEqual(render(original, page), render(target, page))
        with open(original, "rb") as f:
            self.assertEqual(f.read(), original_bytes)

    # 19 -----------------------------------------------------------------------------------
    def test_19_save_over_a_pdf_from_elsewhere_keeping_its_layout(self):
        original = os.path.join(self.dir, "keep its layout.pdf")
        shutil.copy(self.pdfs["text"], original)
        before = subprocess.run(["pdftotext", "-layout", original, "-"], capture_output=True,
                                check=True).stdout.decode().split("\f")
        app = self.start(original)
        app.wait_title(TITLE)
        app.key("ctrl+End")
        app.type(" end")
        app.wait_title(r" \*$")
        app.key("ctrl+s")
        box = app.find_window(r"^Korvatelle$")
        app.key("alt+l", window=box)  # レイアウトを保って保存(&L)
        title = app.wait_title("元のレイアウトでPDFを保存しました$", timeout=60)
        self.assertFalse(title_parts(title)[3])
        after = subprocess.run(["pdftotext", "-layout", original, "-"], capture_output=True,
                               check=True).stdout.decode().split("\f")
        self.assertEqual(len(after), len(before))
        self.assertEqual(after[0], before[0])
        self.assertNotIn(" end", before[-2])
        self.assertIn(" end", after[-2])
        info = subprocess.run([KORVATELLE_TEXT, "info", original], capture_output=True, check=True).stdout.decode()
        self.assertIn("source=attachment", info)

    # 22 -----------------------------------------------------------------------------------
    def sized(self, app, width=900, height=760):
        app.xdotool("windowmove", "--sync", app.window, 0, 0)  # the first window is centred: room below
        app.xdotool("windowsize", "--sync", app.window, width, height)
        wait_until(lambda: app.geometry()[2:] == (width, height), what="the new window size")
        time.sleep(1.0)
        return app.geometry()

    def test_22_page_beside_the_text_of_a_text_pdf(self):
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        app = self.start(self.pdfs["text"], home=home)
        app.wait_title(TITLE)
        x, y, w, h = self.sized(app)
        column_x = x + w // 2
        png = self.shot(app, "22-text-alone.png")
        with self.assertRaises(AssertionError):  # no bar: the editor alone
            self.bar_rows(png, column_x, y, y + h)

        app.key("alt+v")
        app.key("b")  # ページを並べて表示(&B)
        time.sleep(1.0)
        png = self.shot(app, "22-page-beside.png")
        top, bottom = self.bar_rows(png, column_x, y, y + h)
        self.assertGreater(top - y, h // 2)  # the page takes more than half
        self.assertGreater(harness.dark_fraction(png, x + 45, bottom + 5, w - 90, y + h - bottom - 20), 0.002)
        target = y + h // 2 - 60
        app.drag(column_x, (top + bottom) // 2, column_x, target)
        top, bottom = self.bar_rows(self.shot(app, "22-page-beside-dragged.png"), column_x, y, y + h)
        self.assertLessEqual(abs((top + bottom) // 2 - target), 1)
        left = (top + bottom) // 2 - y
        app.key("ctrl+q")
        self.assertEqual(app.wait_exit(), 0)

        # The next start shows the page beside the text again, the bar where it was left.
        again = self.start(self.pdfs["text"], home=home)
        again.wait_title(TITLE)
        x, y, w, h = self.sized(again)
        top, bottom = self.bar_rows(self.shot(again, "22-page-beside-again.png"), x + w // 2, y, y + h)
        self.assertLessEqual(abs((top + bottom) // 2 - y - left), 2)

    # 20 -----------------------------------------------------------------------------------
    def marked(self, png, region, colour):
        """The bounding box (x, y, w, h) of the pixels of one mark colour in region, or None."""
        x, y, w, h = region
        out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-fuzz", "4%",
                              "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                              "-format", "%@", "info:"], capture_output=True, text=True, check=True).stdout
        match = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
        if not match or int(match.group(1)) <= 1:
            return None
        bw, bh, bx, by = (int(v) for v in match.groups())
        return x + bx, y + by, bw, bh

    LINE_MARK = "rgb(255,244,185)"   # the caret's line over white paper
    FOUND_MARK = "rgb(255,183,98)"   # what was found

    def test_20_the_page_follows_the_caret_and_a_click_on_it_moves_the_caret(self):
        app = self.start(self.pdfs["text"])
        app.wait_title(TITLE)
        x, y, w, h = self.sized(app)
        app.key("alt+v")
        app.key("b")  # ページを並べて表示(&B)
        time.sleep(1.0)
        top, _ = self.bar_rows(self.shot(app, "20-page-beside.png"), x + w // 2, y, y + h)
        page = (x + 40, y + 40, w - 80, top - y - 45)  # the page view, inside its margins
        first = wait_until(lambda: self.marked(self.shot(app, "20-first-line.png"), page, self.LINE_MARK),
                           what="the caret's line marked on the page")
        self.assertLess(first[1] - page[1], page[3] // 4)  # the first line, near the page's top

        app.key("Down", "Down")  # the third line: 吾輩は猫である。名前はまだ無い。
        third = wait_until(lambda: self.marked(self.shot(app, "20-third-line.png"), page, self.LINE_MARK),
                           what="the third line marked")
        self.assertGreater(third[1], first[1] + first[3])

        app.key("ctrl+End")
        self.assertEqual(title_parts(app.wait_title(r"3 / 3"))[0], 3)
        last = wait_until(lambda: self.marked(self.shot(app, "20-last-line.png"), page, self.LINE_MARK),
                          what="the last line marked on the last page")
        self.assertGreater(last[1], first[1])

        # Found text is marked on its page, in its own colour.
        app.key("ctrl+f")
        dialog = self.dialog(app, r"^検索$", "the find dialog")
        app.type("chapter 2", window=dialog)
        app.key("Return", window=dialog)
        self.assertEqual(title_parts(app.wait_title(r"2 / 3"))[0], 2)
        app.key("Escape", window=dialog)
        found = wait_until(lambda: self.marked(self.shot(app, "20-found.png"), page, self.FOUND_MARK),
                           what="the found text marked")
        self.assertLess(found[1] - page[1], page[3] // 4)

        # A click on the third line's text puts the caret there: typing lands in that line.
        app.key("ctrl+Home")
        self.assertEqual(title_parts(app.wait_title(r"1 / 3"))[0], 1)
        app.click(third[0] + 3, third[1] + third[3] // 2)
        wait_until(lambda: (self.marked(self.shot(app, "20-clicked.png"), page, self.LINE_MARK) or (0, 0))[1]
                   == third[1], what="the clicked line marked")
        app.type("X")
        app.wait_title(r" \*$")
        app.key("ctrl+a", "ctrl+c")
        lines = app.clipboard_text().replace("\r\n", "\n").split("\n")
        self.assertEqual(lines[2], "X吾輩は猫である。名前はまだ無い。")
        # The edited line has no place on the page any more; the line after it keeps its own.
        app.key("ctrl+Home", "Down", "Down", "Down")
        fourth = wait_until(lambda: self.marked(self.shot(app, "20-after-edit.png"), page, self.LINE_MARK),
                            what="the fourth line marked after the edit")
        self.assertGreater(fourth[1], third[1] + third[3] - 2)

    # 21 -----------------------------------------------------------------------------------
    def read_region(self, app, region, name):
        """The Japanese text a region of the screen shows, without spaces."""
        png = self.shot(app, name)
        x, y, w, h = region
        crop = os.path.join(self.dir, "region-" + name)
        subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-resize", "200%",
                        "-colorspace", "Gray", crop], check=True, timeout=30)
        out = subprocess.run(["tesseract", crop, "-", "-l", "jpn", "--psm", "6"], capture_output=True, text=True,
                             check=True, timeout=60).stdout
        return re.sub(r"\s+", "", out)

    def test_21_info_bars_for_a_vertical_page_and_a_scan_and_the_question_before_recognition(self):
        path = os.path.join(self.dir, "縦書き-bar.pdf")
        if subprocess.run([MAKESAMPLE, path, "vertical"], timeout=60).returncode != 0:
            self.skipTest("the Mincho font file of the fixtures is not installed")
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        app = self.start(path, home=home)
        app.wait_title(TITLE)
        x, y, w, h = self.sized(app)
        bar = (x, y + 24, w, 50)  # under the menu bar
        told = wait_until(lambda: (lambda t: t if "ページがあります" in t else None)(
            self.read_region(app, bar, "21-vertical-bar.png")), what="the vertical page's info bar")
        self.assertIn("読み順で読み直しますか", told)
        app.key("ctrl+a", "ctrl+c")
        self.assertFalse(app.clipboard_text().startswith("四季の随筆\n\n\n春の野"))
        app.key("alt+r")  # 読み順で読み直す(&R)
        columns = "春の野に出て若菜摘む。"

        def read_again():
            app.key("ctrl+a", "ctrl+c")
            text = app.clipboard_text()
            return text if text and columns in text else None

        wait_until(read_again, what="the text read in columns")
        self.assertNotIn("ページがあります", self.read_region(app, bar, "21-read-in-columns.png"))
        app.key("ctrl+q")
        self.assertEqual(app.wait_exit(), 0)

        # A scan says recognition can read it.
        scan = self.start(self.pdfs["image"], home=home)
        scan.wait_title(TITLE)
        x, y, w, h = self.sized(scan)
        told = wait_until(lambda: (lambda t: t if "文字認識" in t else None)(
            self.read_region(scan, (x, y + 24, w, 50), "21-scan-bar.png")), what="the scan's info bar")
        self.assertIn("画像", told)
        scan.key("ctrl+q")
        self.assertEqual(scan.wait_exit(), 0)

        # Recognition of a PDF with text asks first; Enter keeps the text.
        text = self.start(self.pdfs["text"], home=home)
        text.wait_title(TITLE)
        text.key("alt+e")
        text.key("o")  # 文字認識(&O)
        question = text.find_window(r"^korvatelle$")
        time.sleep(0.5)
        self.shot(text, "21-recognition-question.png")
        self.assertIn("文字があります", text.read_window(question, 50, 35))
        text.key("Return", window=question)
        wait_until(lambda: not text.windows_named(r"^korvatelle$"), what="the question to close")
        time.sleep(1.0)
        self.assertFalse(title_parts(text.title())[3])
        text.key("ctrl+a", "ctrl+c")
        original = subprocess.run([KORVATELLE_TEXT, "extract", self.pdfs["text"]], capture_output=True,
                                  check=True).stdout.decode()
        self.assertEqual(text.clipboard_text().replace("\r\n", "\n"), original.replace("\r\n", "\n"))

    # 23 -----------------------------------------------------------------------------------
    def test_23_go_to_a_page_fit_its_width_and_scroll_it(self):
        app = self.start(self.pdfs["image"])
        self.assertEqual(app.wait_title(TITLE), "image.pdf - 1 / 3 ページ - 100%")
        app.key("ctrl+g")
        box = app.find_window(r"^ページ指定$")
        app.key("ctrl+a", "3", "Return", window=box)
        self.assertEqual(title_parts(app.wait_title(r"3 / 3"))[0], 3)
        app.key("Home")
        self.assertEqual(title_parts(app.wait_title(r"1 / 3"))[0], 1)
        app.key("ctrl+2")                            # 幅に合わせる: the page as wide as the view
        zoom = title_parts(app.wait_title(r"- (10[1-9]|1[1-9][0-9]|[2-9][0-9][0-9])%"))[2]
        self.assertGreater(zoom, 100)
        time.sleep(0.5)
        png = self.shot(app, "23-fit-width.png")
        x, y, w, h = app.geometry()
        # The wheel first scrolls the page, then turns it at its edge.
        app.wheel(x + w // 2, y + h // 2, up=False)
        self.assertEqual(title_parts(app.title())[0], 1)
        app.wheel(x + w // 2, y + h // 2, up=False, notches=40)
        self.assertEqual(title_parts(app.wait_title(r"^.+ - [23] / 3"))[2], zoom)
        x0, y0, w0, h0 = app.geometry()
        app.xdotool("windowsize", "--sync", app.window, w0 - 200, h0)
        # The fit holds: a narrower window, less zoom.
        wait_until(lambda: title_parts(app.title())[2] < zoom, what="the zoom of the narrower window")
        time.sleep(0.5)
        self.shot(app, "23-narrower.png")

    # 24 -----------------------------------------------------------------------------------
    def test_24_recent_file_close_properties_and_the_page_count_of_an_edit(self):
        home = tempfile.mkdtemp(prefix="korvatelle-home-", dir=self.dir)
        app = self.start(self.pdfs["text"], home=home)
        self.assertEqual(app.wait_title(TITLE), "text.pdf - 1 / 3 ページ - 100%")
        app.type("x")
        self.assertEqual(app.wait_title(r" \*$"), "text.pdf - 1 / 3 ページ - 100% *")  # still the PDF's pages
        app.key("ctrl+z")                            # undone: the same pages, the text still counts as changed
        time.sleep(0.3)
        self.assertEqual(app.title(), "text.pdf - 1 / 3 ページ - 100% *")
        app.key("alt+f", "i")                        # 文書のプロパティ
        properties = app.find_window(r"^文書のプロパティ$")
        time.sleep(0.5)
        self.shot(app, "24-properties.png")
        text = app.read_window(properties, languages="jpn+eng")
        self.assertIn("text.pdf", text)
        self.assertIn("ページ数", text)
        app.key("Escape", window=properties)
        wait_until(lambda: not app.windows_named(r"^文書のプロパティ$"), what="the properties to close")
        app.key("ctrl+w")                            # 閉じる: the question, then the empty window
        question = app.find_window(r"^Korvatelle$")
        app.key("alt+n", window=question)
        self.assertEqual(app.wait_title(r"^無題"), "無題 - 1 / 1 ページ - 100%")
        self.shot(app, "24-closed.png")
        app.key("alt+f", "r", "1")                   # 最近使ったファイル > 1
        self.assertEqual(app.wait_title(r"^text\.pdf"), "text.pdf - 1 / 3 ページ - 100%")
        self.shot(app, "24-reopened.png")

    # 25 -----------------------------------------------------------------------------------
    def test_25_first_window_and_the_about_window(self):
        app = self.start()
        app.wait_title(TITLE)
        x, y, w, h = app.geometry()
        # Two thirds of the 1280 x 1024 screen, centred (the frame of a bare server adds nothing).
        self.assertLess(abs(w - 853), 12)
        self.assertLess(abs(h - 682), 40)
        self.assertLess(abs(x + w // 2 - 640), 12)
        self.shot(app, "25-first-window.png")
        app.key("alt+h", "a")
        about = app.find_window(r"^Korvatelleについて$")
        time.sleep(0.5)
        self.shot(app, "25-about.png")
        text = app.read_window(about, languages="jpn+eng")
        for name in ("PDFium", "Tesseract", "Apache"):
            self.assertIn(name, text)
        app.key("Escape", window=about)

    # 26 -----------------------------------------------------------------------------------
    CHANGED_MARK = "rgb(207,228,255)"  # the preview's tint of a changed word over white paper
    NOTICE = "rgb(255,244,206)"        # the strip above a previewed page that says why it is refused

    def test_26_the_page_as_the_layout_keeping_save_would_write_it(self):
        app = self.start(self.pdfs["text"])
        app.wait_title(TITLE)
        x, y, w, h = self.sized(app)
        app.key("alt+v")
        app.key("b")  # ページを並べて表示(&B)
        time.sleep(1.0)
        original = self.shot(app, "26-original.png")
        top, _ = self.bar_rows(original, x + w // 2, y, y + h)
        page = (x + 40, y + 40, w - 80, top - y - 45)

        def select_word(length):  # "第1章　サンプル / Sample chapter 1": the word after the slash
            app.key("ctrl+Home")
            app.key(*["Right"] * 11)
            app.key(*["shift+Right"] * length)

        select_word(6)
        app.type("Simple")
        app.wait_title(r" \*$")
        app.key("Down", "Down")  # the caret's line mark away from the changed one
        app.key("ctrl+shift+p")  # 保存後のページを表示
        changed = wait_until(lambda: self.marked(self.shot(app, "26-preview.png"), page, self.CHANGED_MARK),
                             what="the changed word marked on the previewed page", timeout=30)
        self.assertLess(changed[1] - page[1], page[3] // 4)  # on the first line, near the page's top
        self.assertLess(changed[2], page[2] // 4)            # a word, not the line

        def word_differs(before, png):
            cx, cy, cw, ch = changed
            out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", "-extract", f"{cw}x{ch}+{cx}+{cy}",
                                  before, png, "null:"], capture_output=True, text=True).stderr
            return float(out.split()[0]) > 10

        # Typing goes on: the preview follows once it pauses, the longer word narrowed into the
        # old one's room.
        first = os.path.join(self.shots, "26-preview.png")
        select_word(6)
        app.type("Simpler")
        wait_until(lambda: word_differs(first, self.shot(app, "26-preview-typed.png")), what="the new word drawn",
                   timeout=30)
        again = self.marked(self.shot(app, "26-preview-typed.png"), page, self.CHANGED_MARK)
        self.assertLessEqual(abs(again[0] - changed[0]), 2)

        # Saved into the layout, the view draws the file written: with the preview off, the new
        # word and no mark.
        target = os.path.join(self.dir, "previewed and saved.pdf")
        app.key("alt+f")
        app.key("l")  # 元のレイアウトで保存(&L)...
        dialog = self.dialog(app, r"^元のレイアウトで保存$", "the layout-keeping save's dialog")
        app.key("ctrl+a", window=dialog)
        app.type(target, window=dialog)
        app.key("Return", window=dialog)
        app.wait_title("元のレイアウトでPDFを保存しました$", timeout=60)
        app.key("ctrl+shift+p")  # off
        saved = wait_until(lambda: (lambda png: png if not self.marked(png, page, self.CHANGED_MARK) else None)(
            self.shot(app, "26-saved-file.png")), what="the page without the preview's marks")
        self.assertTrue(word_differs(original, saved))

        # A word too long for the line: the page would be refused, and the view says why.
        app.key("ctrl+shift+p")
        select_word(7)
        app.type("Incomprehensibilities" * 4)
        notice = (page[0] - 30, page[1] - 30, page[2] + 60, 60)
        wait_until(lambda: self.marked(self.shot(app, "26-preview-refused.png"), notice, self.NOTICE),
                   what="the notice of a refused page", timeout=30)
        self.assertIn("保存できません", self.read_region(app, notice, "26-preview-refused.png"))
        app.key("ctrl+shift+p")  # off: the file's page again
        wait_until(lambda: not self.marked(self.shot(app, "26-preview-off.png"), notice, self.NOTICE),
                   what="the page without the notice")

def error_rate(reference, recognised):
    """Edit distance over characters, white space left out, divided by the reference's length."""
    a = [c for c in unicodedata.normalize("NFKC", reference) if not c.isspace()]
    b = [c for c in unicodedata.normalize("NFKC", recognised) if not c.isspace()]
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j - 1] + (ca != cb), previous[j] + 1, current[j - 1] + 1))
        previous = current
    return previous[-1] / len(a)


if __name__ == "__main__":
    unittest.main(verbosity=2)
