<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; connect-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'self'">
<title>NALO Talk チャット</title>
<link rel="stylesheet" href="parlo.css">
<script src="nalo-chat.js" defer></script>
<script src="parlo.js" defer></script>
</head>
<body>
<main class="chat">
  <header class="bar">
    <h1 id="title">チャット</h1>
    <p id="link-state" class="link-state" role="status"></p>
  </header>

  <form id="start" class="start" autocomplete="on" hidden>
    <p class="lead" id="start-lead">お名前を入力して「チャットを始める」を押してください。</p>
    <div class="field" id="invited-field" hidden>
      <span class="label">ID</span>
      <span id="invited-id" class="invited-id"></span>
    </div>
    <label class="field" id="name-field">
      <span class="label">お名前</span>
      <input name="name" maxlength="32" autocomplete="nickname">
    </label>
    <label class="field" id="subject-field">
      <span class="label">ご用件 <small>(任意)</small></span>
      <input name="subject" maxlength="200">
    </label>
    <label class="field" id="password-field" hidden>
      <span class="label">パスワード</span>
      <input name="password" type="password" maxlength="64" autocomplete="current-password">
    </label>
    <p id="start-error" class="error" role="alert"></p>
    <button id="start-button" class="primary" type="submit">チャットを始める</button>
  </form>

  <section id="conversation" class="conversation" hidden>
    <p id="call-state" class="call-state"></p>
    <ol id="messages" class="messages" aria-live="polite"></ol>
    <p id="typing" class="typing" aria-live="polite"></p>
    <form id="composer" class="composer">
      <input name="text" maxlength="1000" autocomplete="off" aria-label="メッセージ" placeholder="メッセージを入力">
      <button class="primary" type="submit">送信</button>
    </form>
    <div class="actions">
      <button id="hang-up" type="button">チャットを終了</button>
      <button id="call-again" type="button" hidden>もう一度呼び出す</button>
    </div>
  </section>
</main>
</body>
</html>
