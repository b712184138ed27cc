#!/usr/bin/env python3
"""Usage: tools/webshot.py PAGE_DIR OUT.png

Makes the README's picture of the page: the real page in headless Chromium, clicked to lock the
pointer, turned a quarter right with the mouse to face the cube, then shot as the browser shows it."""
import sys
import time

import cdp

page, out = sys.argv[1], sys.argv[2]
server = cdp.PageServer(page)
browser = cdp.Browser()
try:
    browser.open(server.address)
    left, top = browser.evaluate("(r => [r.left, r.top])(Module.canvas.getBoundingClientRect())")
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
    height = browser.evaluate("Math.ceil(document.getElementById('status').getBoundingClientRect().bottom) + 16")
    browser.screenshot(out, 0, 0, 800 + 2 * left, height)
finally:
    browser.close()
    server.close()
print(f"{out} written")
