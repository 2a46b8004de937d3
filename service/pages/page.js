// Page-side behaviour shared by the stand-in's Correction and Cinema pages: the session lives in
// localStorage["caddora_session"], a sign-in form activates a client key through the service's
// API, and every change the page sees is reported to the stand-in's journal.
(function () {
    'use strict';
    var KEY = 'caddora_session';
    var page = document.body.dataset.page;
    var status = document.getElementById('sessionState');

    function report(event, detail) {
        fetch('/pages/journal', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ page: page, event: event, detail: detail || {} })
        }).catch(function () {});
    }

    function stored() {
        try {
            var session = JSON.parse(localStorage.getItem(KEY) || 'null');
            return session && typeof session === 'object' ? session : null;
        } catch (e) {
            return null;
        }
    }

    function render() {
        var session = stored();
        status.textContent = session && session.access_token
            ? 'Signed in as ' + session.client_id : 'Signed out';
        document.body.classList.toggle('signed-in', !!session);
    }

    window.addEventListener('caddora:session-updated', function (event) {
        render();
        var session = event.detail;
        report('session-updated', {
            signed_in: !!session, client_id: session ? String(session.client_id) : ''
        });
    });

    document.getElementById('connect').addEventListener('click', function (event) {
        event.preventDefault();
        var key = document.getElementById('apiKey').value.trim();
        fetch('/v1/auth/activate', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ api_key: key })
        }).then(function (response) {
            if (!response.ok) throw new Error('sign-in refused (' + response.status + ')');
            return response.json();
        }).then(function (tokens) {
            localStorage.setItem(KEY, JSON.stringify({
                access_token: tokens.access_token, refresh_token: tokens.refresh_token,
                installation_id: tokens.installation_id, client_id: tokens.client_id
            }));
            render();
            report('signed-in', { client_id: tokens.client_id });
        }).catch(function (error) {
            status.textContent = error.message;
            report('sign-in-failed', { message: error.message });
        });
    });

    document.getElementById('signOut').addEventListener('click', function () {
        localStorage.removeItem(KEY);
        render();
        report('signed-out', {});
    });

    document.getElementById('openWindow').addEventListener('click', function () {
        window.open('https://example.com/caddora-guide');
    });

    document.getElementById('fail').addEventListener('click', function () {
        console.error('page control failed:', 42);
        setTimeout(function () { throw new Error('the page control threw'); }, 0);
    });

    // Files the page is given: dropped through the application's bridge (base64 items) or
    // chosen in a file input. Each is hashed and listed, and reported to the journal.
    var queue = document.getElementById('queue');
    var statusLine = document.getElementById('status');
    var pending = 0;

    function hex(buffer) {
        return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
            return ('0' + b.toString(16)).slice(-2);
        }).join('');
    }

    function setStatus() {
        if (statusLine) statusLine.textContent = pending ? 'Reading ' + pending + ' file(s)…' : 'Ready';
    }

    function received(name, bytes, zone, via) {
        return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
            var sum = hex(digest);
            if (queue) {
                var row = queue.insertRow(-1);
                row.insertCell(-1).textContent = name;
                row.insertCell(-1).textContent = String(bytes.byteLength);
                row.insertCell(-1).textContent = zone + ' (' + via + ')';
                row.insertCell(-1).textContent = sum.slice(0, 16) + '…';
            }
            report('file', { name: name, size: bytes.byteLength, sha256: sum, zone: zone, via: via });
        });
    }

    function track(work) {
        pending += 1;
        setStatus();
        work.catch(function (error) {
            report('file-failed', { message: String(error) });
        }).then(function () {
            pending -= 1;
            setStatus();
        });
    }

    // Base64 straight into bytes: atob first builds a string of the whole file and is several
    // times slower on large files. Text this strict decoder refuses goes through atob after all,
    // which accepts what the standard allows (and throws on the rest).
    var SIXTETS = new Uint8Array(256).fill(64);
    'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'.split('').forEach(
        function (c, i) { SIXTETS[c.charCodeAt(0)] = i; });

    function viaAtob(text) {
        var decoded = atob(text);
        var bytes = new Uint8Array(decoded.length);
        for (var i = 0; i < decoded.length; i++) bytes[i] = decoded.charCodeAt(i);
        return bytes;
    }

    function decodeBase64(text) {
        var n = text.length;
        if (n % 4 !== 0) return viaAtob(text);
        var pad = n === 0 ? 0 : text.charCodeAt(n - 1) !== 61 ? 0 : text.charCodeAt(n - 2) !== 61 ? 1 : 2;
        var whole = pad ? n - 4 : n; // the last group with padding is left to atob
        var bytes = new Uint8Array(n / 4 * 3 - pad);
        var wide = 0, bad = 0, j = 0;
        for (var i = 0; i < whole; i += 4) {
            var c0 = text.charCodeAt(i), c1 = text.charCodeAt(i + 1);
            var c2 = text.charCodeAt(i + 2), c3 = text.charCodeAt(i + 3);
            wide |= c0 | c1 | c2 | c3;
            var a = SIXTETS[c0 & 255], b = SIXTETS[c1 & 255];
            var c = SIXTETS[c2 & 255], d = SIXTETS[c3 & 255];
            bad |= a | b | c | d;
            var group = (a << 18) | (b << 12) | (c << 6) | d;
            bytes[j] = group >> 16;
            bytes[j + 1] = group >> 8;
            bytes[j + 2] = group;
            j += 3;
        }
        if (wide > 255 || bad > 63) return viaAtob(text);
        if (pad) bytes.set(viaAtob(text.slice(whole)), j);
        return bytes;
    }

    function takeItem(item, zone) {
        if (!item || typeof item.name !== 'string' || typeof item.data !== 'string')
            throw new TypeError('a file item needs a name and base64 data');
        // Decoded off the current call, so the application's call returns at once.
        track(Promise.resolve().then(function () {
            return received(item.name, decodeBase64(item.data).buffer, zone, 'bridge');
        }));
    }

    var inject = document.body.dataset.inject;
    if (inject === 'files') {
        window.caddoraInjectFiles = function (items) {
            Array.prototype.forEach.call(items, function (item) { takeItem(item, 'correction'); });
        };
    } else if (inject === 'zones') {
        window.caddoraInjectFile = function (item) { takeItem(item, 'dropZone'); };
        window.caddoraInjectImmersiveFile = function (item) { takeItem(item, 'immDropZone'); };
    }

    Array.prototype.forEach.call(document.querySelectorAll('input[type="file"]'), function (input) {
        input.addEventListener('change', function () {
            Array.prototype.forEach.call(input.files, function (file) {
                track(file.arrayBuffer().then(function (bytes) {
                    return received(file.name, bytes, input.dataset.zone, 'input');
                }));
            });
            input.value = '';
        });
    });
    // A click on a drop zone opens its file input, which sits beside it.
    Array.prototype.forEach.call(document.querySelectorAll('.zone'), function (zone) {
        zone.addEventListener('click', function () {
            var input = document.querySelector('input[type="file"][data-zone="' + zone.id + '"]');
            if (input) input.click();
        });
    });

    render();
    setStatus();
    report('loaded', { signed_in: !!stored() });
})();
