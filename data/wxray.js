// X-Ray: the element under the mouse pointer with its box (margin, border, padding, content)
// and a panel naming it. Run again, or press Esc, to end it.
(function () {
    if (window.lwWXRay) { window.lwWXRay.stop(); return; }
    var layer = document.createElement('div');
    layer.style.cssText = 'position: absolute; z-index: 2147483646; pointer-events: none; left: 0;' +
        'top: 0;';
    var panel = document.createElement('div');
    panel.style.cssText = 'position: fixed; z-index: 2147483647; right: 8px; bottom: 8px;' +
        'font: 12px/1.4 monospace; color: #fff; background: rgba(20,20,20,.85); padding: 6px 8px;' +
        'border-radius: 3px; pointer-events: none; white-space: pre;';
    function box(r, color) {
        var b = document.createElement('div');
        b.style.cssText = 'position: absolute; background: ' + color + '; left: ' +
            (r.left + window.pageXOffset) + 'px; top: ' + (r.top + window.pageYOffset) +
            'px; width: ' + Math.max(0, r.width) + 'px; height: ' + Math.max(0, r.height) + 'px;';
        layer.appendChild(b);
    }
    function px(v) { return parseFloat(v) || 0; }
    function show(element) {
        while (layer.firstChild) layer.removeChild(layer.firstChild);
        if (!element || element === document.documentElement) return;
        var r = element.getBoundingClientRect(), s = getComputedStyle(element);
        var m = {t: px(s.marginTop), r: px(s.marginRight), b: px(s.marginBottom), l: px(s.marginLeft)};
        var p = {t: px(s.paddingTop), r: px(s.paddingRight), b: px(s.paddingBottom),
                 l: px(s.paddingLeft)};
        box({left: r.left - m.l, top: r.top - m.t, width: r.width + m.l + m.r,
             height: r.height + m.t + m.b}, 'rgba(246,178,107,.45)');
        box(r, 'rgba(255,229,153,.45)');
        box({left: r.left + px(s.borderLeftWidth), top: r.top + px(s.borderTopWidth),
             width: r.width - px(s.borderLeftWidth) - px(s.borderRightWidth),
             height: r.height - px(s.borderTopWidth) - px(s.borderBottomWidth)},
            'rgba(147,196,125,.45)');
        box({left: r.left + px(s.borderLeftWidth) + p.l, top: r.top + px(s.borderTopWidth) + p.t,
             width: r.width - px(s.borderLeftWidth) - px(s.borderRightWidth) - p.l - p.r,
             height: r.height - px(s.borderTopWidth) - px(s.borderBottomWidth) - p.t - p.b},
            'rgba(111,168,220,.45)');
        var name = element.tagName.toLowerCase() + (element.id ? '#' + element.id : '') +
            (typeof element.className === 'string' && element.className.trim()
                 ? '.' + element.className.trim().split(/\s+/).join('.') : '');
        panel.textContent = name + '\n' + Math.round(r.width) + ' x ' + Math.round(r.height) +
            '\nmargin  ' + [m.t, m.r, m.b, m.l].join(' ') + '\npadding ' + [p.t, p.r, p.b, p.l].join(' ') +
            '\nposition ' + s.position + ', display ' + s.display;
    }
    function move(e) { show(e.target); }
    function key(e) { if (e.key === 'Escape') window.lwWXRay.stop(); }
    document.addEventListener('mousemove', move, true);
    document.addEventListener('keydown', key, true);
    document.body.appendChild(layer);
    document.body.appendChild(panel);
    panel.textContent = 'X-Ray: point at an element (Esc ends)';
    window.lwWXRay = {
        stop: function () {
            document.removeEventListener('mousemove', move, true);
            document.removeEventListener('keydown', key, true);
            if (layer.parentNode) layer.parentNode.removeChild(layer);
            if (panel.parentNode) panel.parentNode.removeChild(panel);
            window.lwWXRay = null;
        }
    };
})();
