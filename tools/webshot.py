#!/usr/bin/env python3
"""Usage: tools/webshot.py PAGE_DIR OUT.png [--phone]

Makes the pictures of the page: the real page in headless Chromium, turned a quarter right to face
the cube, then shot as the browser shows it. On the desktop: clicked to lock the pointer, turned with
the mouse. As a phone held upright (--phone, 390 x 844 CSS pixels with a touch screen): turned by a
drag on the right half, and shot with a thumb on the left half's stick, pushed forward."""
import sys
import time

import cdp

page, out = sys.argv[1], sys.argv[2]
phone = "--phone" in sys.argv[3:]
server = cdp.PageServer(page)
browser = cdp.Browser((390, 844) if phone else None)
try:
    browser.open(server.address)
    left, top, width, height = browser.evaluate(
        "(r => [r.left, r.top, r.width, r.height])(Module.canvas.getBoundingClientRect())")
    if phone:
        look, stick = [left + width / 2 + 5, top + height / 2], (left + width / 4, top + height * 0.7)
        browser.touch("touchStart", [look])
        for _ in range(9):  # half a degree per pixel
            look[0] += 20
            browser.touch("touchMove", [look])
            time.sleep(0.05)
        browser.touch("touchEnd", [])
        time.sleep(0.5)
        browser.touch("touchStart", [stick])
        browser.touch("touchMove", [(stick[0], stick[1] - 30)])
        time.sleep(0.1)
    else:
        x, y = left + 400, top + 300
        browser.mouse("mousePressed", x, y)
        browser.mouse("mouseReleased", x, y)
        # The page says so once the program takes the movement as locked.
        while not browser.evaluate("document.getElementById('status').textContent.includes('mouse looks')"):
            time.sleep(0.05)
        for _ in range(9):
            x += 10
            browser.mouse("mouseMoved", x, y)
            time.sleep(0.05)
        time.sleep(0.5)
    bottom = browser.evaluate("Math.ceil(document.getElementById('status').getBoundingClientRect().bottom) + 16")
    browser.screenshot(out, 0, 0, 390 if phone else width + 2 * left, bottom)
finally:
    browser.close()
    server.close()
print(f"{out} written")
