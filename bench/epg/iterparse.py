#!/usr/bin/env python3
"""Baseline: the same guide read with xml.etree.ElementTree.iterparse doing the same work (times, window,
first title/desc). Prints programme elements per second."""
import calendar, gzip, sys, time

def ms(text):
    t = text.strip()
    if len(t) < 12 or not t[:12].isdigit():
        return None
    sec = int(t[12:14]) if t[12:14].isdigit() else 0
    v = calendar.timegm((int(t[:4]), int(t[4:6]), int(t[6:8]), int(t[8:10]), int(t[10:12]), sec)) * 1000
    rest = t[12 + (2 if t[12:14].isdigit() else 0):].strip()
    if len(rest) >= 5 and rest[0] in "+-" and rest[1:5].isdigit():
        v -= (1 if rest[0] == "+" else -1) * (int(rest[1:3]) * 60 + int(rest[3:5])) * 60000
    return v

def main(path, now):
    import xml.etree.ElementTree as ET
    start, total, kept = time.perf_counter(), 0, []
    for _, el in ET.iterparse(gzip.open(path) if path.endswith(".gz") else open(path, "rb")):
        if el.tag != "programme":
            continue
        total += 1
        s, e, ch = ms(el.get("start", "")), ms(el.get("stop", "")), el.get("channel", "").strip().lower()
        title = next((t.text.strip() for t in el.iter("title") if t.text and t.text.strip()), None)
        desc = next((d.text.strip() for d in el.iter("desc") if d.text and d.text.strip()), None)
        if s and e and ch and title and s < e and e > now - 21600000 and s < now + 172800000:
            kept.append((ch, s, e, title, desc))
        el.clear()
    print(f"{total / (time.perf_counter() - start):.0f}")

main(sys.argv[1], int(float(sys.argv[2])))
