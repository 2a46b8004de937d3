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

    document.getElementById('fail').addEventListener('click', function () {
        console.error('page control failed:', 42);
        setTimeout(function () { throw new Error('the page control threw'); }, 0);
    });

    render();
    report('loaded', { signed_in: !!stored() });
})();
