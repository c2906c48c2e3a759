<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Dialogs</name>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>情報</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>KeyShift</name>
    <message>
        <source>♭%1</source>
        <comment>key shift: semitones down</comment>
        <translation>−%1</translation>
    </message>
    <message>
        <source>＃%1</source>
        <comment>key shift: semitones up</comment>
        <translation>+%1</translation>
    </message>
</context>
<context>
    <name>TBatchRun</name>
    <message>
        <source>曲を分析しています…</source>
        <translation>Analysing the song…</translation>
    </message>
    <message>
        <source>おすすめ設定: 定位補正 %1、位相補正 %2°</source>
        <translation>Suggested: balance %1, phase correction %2°</translation>
    </message>
    <message>
        <source>、振幅許容度 %1dB、位相許容度 %2°、フレーム %3</source>
        <translation>, amplitude tolerance %1dB, phase tolerance %2°, frame %3</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Hushwave ヘルプ</source>
        <translation>Hushwave Help</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>ファイルを追加...</source>
        <translation>Add files...</translation>
    </message>
    <message>
        <source>リストから削除</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>処理開始...</source>
        <translation>Start...</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>マニュアルを開きます。</source>
        <translation>Opens the manual.</translation>
    </message>
    <message>
        <source>WAV変換ツールを入手(&amp;W)</source>
        <translation>Get a &amp;WAV converter</translation>
    </message>
    <message>
        <source>あらゆるフォーマットをWAV形式に変換するツールのご案内です。</source>
        <translation>About a tool that converts any format into WAV.</translation>
    </message>
    <message>
        <source>リストをクリア</source>
        <translation>Clear the list</translation>
    </message>
    <message>
        <source>リアルタイム再生</source>
        <translation>Live preview</translation>
    </message>
    <message>
        <source>終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>起動時に更新を確認する(&amp;U)</source>
        <translation>Check for &amp;updates at start</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>処理(&amp;P)</source>
        <translation>&amp;Process</translation>
    </message>
    <message>
        <source>プレビュー(&amp;V)</source>
        <translation>Pre&amp;view</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>表示言語(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>自動（ロケールに従う）</source>
        <translation>Automatic (as the locale)</translation>
    </message>
    <message>
        <source>WAVファイル(*.wav)</source>
        <translation>WAV files (*.wav)</translation>
    </message>
    <message>
        <source>音声ファイル (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)</source>
        <translation>Audio files (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>原音 (A/B)</source>
        <translation>Original (A/B)</translation>
    </message>
    <message>
        <source>一時停止</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>ループの始点 (A)</source>
        <translation>Loop start (A)</translation>
    </message>
    <message>
        <source>ループの終点 (B)</source>
        <translation>Loop end (B)</translation>
    </message>
    <message>
        <source>ループ解除</source>
        <translation>Clear loop</translation>
    </message>
    <message>
        <source>原音を再生しています。</source>
        <translation>Playing the original.</translation>
    </message>
    <message>
        <source>処理中です。処理を中止して閉じますか？</source>
        <translation>A run is in progress. Stop it and close the window?</translation>
    </message>
    <message>
        <source>次のファイルは曲として読めないため、追加しませんでした。
対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。
%1</source>
        <translation>These files were not added because they are not songs the program reads.
It reads WAV, MP3, M4A (AAC), FLAC, Ogg Vorbis and Opus.
%1</translation>
    </message>
    <message>
        <source>保存先のフォルダーがありません</source>
        <translation>the folder to save in does not exist</translation>
    </message>
    <message>
        <source>書き込む権限がありません</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>読み取り専用です</source>
        <translation>the file or disk is read-only</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>設定を保存できません（%1）：%2</source>
        <translation>The settings cannot be saved (%1): %2</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めません（%1）。初期設定で起動し、保存もしません：%2</source>
        <translation>The settings file cannot be read (%1). Hushwave starts with the initial settings and will not save them: %2</translation>
    </message>
    <message>
        <source>初期設定には登録できません。</source>
        <translation>Settings cannot be stored into Defaults.</translation>
    </message>
    <message>
        <source>マニュアルが見つかりません。
%1</source>
        <translation>The manual cannot be found.
%1</translation>
    </message>
    <message>
        <source>起動時にインターネットで新しいバージョンを確認しますか？
確認のため、このプログラムのバージョンとOS（カーネル）のバージョンをメーカーのサーバーに送ります。
設定メニューの「起動時に更新を確認する」でいつでも変更できます。</source>
        <translation>Check online for a new version at each start?
To check, the program sends its own version and the version of the system&apos;s kernel to the maker&apos;s server.
You can change this at any time with &quot;Check for updates at start&quot; in the Settings menu.</translation>
    </message>
    <message>
        <source>表示言語は次回の起動時から切り替わります。</source>
        <translation>The language changes the next time Hushwave starts.</translation>
    </message>
</context>
<context>
    <name>TParameterPanel</name>
    <message>
        <source>処理モード</source>
        <translation>Processing mode</translation>
    </message>
    <message>
        <source>ボーカル除去</source>
        <translation>Remove vocal</translation>
    </message>
    <message>
        <source>ボーカル抽出</source>
        <translation>Extract vocal</translation>
    </message>
    <message>
        <source>帯域除去</source>
        <translation>Remove band</translation>
    </message>
    <message>
        <source>帯域抽出</source>
        <translation>Extract band</translation>
    </message>
    <message>
        <source>キーチェンジのみ</source>
        <translation>Key change only</translation>
    </message>
    <message>
        <source>ボーカルを除去（低減）するか、ボーカルを抽出（強調）するかを選択します。周波数帯域内だけを除去・抽出したり、キーチェンジだけを行うこともできます。</source>
        <translation>Chooses whether to remove (reduce) or extract (emphasize) the vocal. You can also remove or extract only a frequency band, or change the key alone.</translation>
    </message>
    <message>
        <source>キーチェンジ</source>
        <translation>Key change</translation>
    </message>
    <message>
        <source>選択した曲のキー（半音）</source>
        <translation>Key of the selected song (semitones)</translation>
    </message>
    <message>
        <source>ファイルリストで選択した曲のキーを半音単位で上下します。＃はキーを高くし、♭はキーを低くします。</source>
        <translation>Raises or lowers the key of the song selected in the list in semitones. ＃ raises the key, ♭ lowers it.</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>ノーマライズする</source>
        <translation>Normalize</translation>
    </message>
    <message>
        <source>処理後の音量を歪まない範囲で最大まで引き上げます。</source>
        <translation>Raises the level of the result as far as it goes without distortion.</translation>
    </message>
    <message>
        <source>MIDIファイルを出力する</source>
        <translation>Write a MIDI file</translation>
    </message>
    <message>
        <source>ボーカルから自動採譜してMIDIファイルを出力します。ボーカル抽出モードのときしか機能しません。</source>
        <translation>Transcribes the vocal into a MIDI file. Works in the Extract vocal mode only.</translation>
    </message>
    <message>
        <source>自動採譜の設定...</source>
        <translation>Transcription settings...</translation>
    </message>
    <message>
        <source>自動採譜の詳細な設定を行います。</source>
        <translation>Sets the details of the transcription.</translation>
    </message>
    <message>
        <source>曲ごとのおすすめ設定</source>
        <translation>Suggested settings for each song</translation>
    </message>
    <message>
        <source>処理の前に曲ごとに分析し、その曲のおすすめ設定で処理します。</source>
        <translation>Analyses each song before processing it and processes it with the settings suggested for it.</translation>
    </message>
    <message>
        <source>詳細設定</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>←効果弱</source>
        <translation>← Weaker</translation>
    </message>
    <message>
        <source>抽出モードのときは逆になります</source>
        <translation>Reversed in the extract modes</translation>
    </message>
    <message>
        <source>効果強→</source>
        <translation>Stronger →</translation>
    </message>
    <message>
        <source>振幅許容度</source>
        <translation>Level tolerance</translation>
    </message>
    <message>
        <source>左右チャンネルの振幅ずれの許容度を設定します。右へ行くほど効果は強くなります。</source>
        <translation>Sets how far the levels of the left and right channels may differ. The effect grows to the right.</translation>
    </message>
    <message>
        <source>位相許容度</source>
        <translation>Phase tolerance</translation>
    </message>
    <message>
        <source>左右チャンネルの位相ずれの許容度を設定します。右へ行くほど効果は強くなります。</source>
        <translation>Sets how far the phases of the left and right channels may differ. The effect grows to the right.</translation>
    </message>
    <message>
        <source>帯域制限する</source>
        <translation>Limit the band</translation>
    </message>
    <message>
        <source>チェックを外すと下の設定は無視され、全周波数帯域が処理対象になります。</source>
        <translation>Unchecked, the settings below are ignored and the whole spectrum is processed.</translation>
    </message>
    <message>
        <source>帯域プリセット</source>
        <translation>Band preset</translation>
    </message>
    <message>
        <source>標準のボーカル除去</source>
        <translation>Standard vocal removal</translation>
    </message>
    <message>
        <source>標準のボーカル抽出</source>
        <translation>Standard vocal extraction</translation>
    </message>
    <message>
        <source>男性ボーカル除去</source>
        <translation>Male vocal removal</translation>
    </message>
    <message>
        <source>女性ボーカル除去</source>
        <translation>Female vocal removal</translation>
    </message>
    <message>
        <source>男性ボーカル抽出</source>
        <translation>Male vocal extraction</translation>
    </message>
    <message>
        <source>女性ボーカル抽出</source>
        <translation>Female vocal extraction</translation>
    </message>
    <message>
        <source>ベースカット／抽出</source>
        <translation>Bass cut/extraction</translation>
    </message>
    <message>
        <source>音源に応じて最適な周波数帯域を設定します。</source>
        <translation>Sets the frequency band that suits the source.</translation>
    </message>
    <message>
        <source>下限周波数</source>
        <translation>Lower frequency</translation>
    </message>
    <message>
        <source>処理を行う周波数帯域の下限を設定します。下限周波数は上限周波数より小さくなければなりません。</source>
        <translation>Sets the lower edge of the band to process. It must lie below the upper frequency.</translation>
    </message>
    <message>
        <source>上限周波数</source>
        <translation>Upper frequency</translation>
    </message>
    <message>
        <source>処理を行う周波数帯域の上限を設定します。上限周波数は下限周波数より大きくなければなりません。</source>
        <translation>Sets the upper edge of the band to process. It must lie above the lower frequency.</translation>
    </message>
    <message>
        <source>フレームサイズ</source>
        <translation>Frame size</translation>
    </message>
    <message>
        <source>FFTを行う際のサンプル数を設定します。大きくするほど周波数分解能は上がりますが、時間分解能が下がります。</source>
        <translation>Sets the number of samples of each FFT. A larger frame resolves frequencies more finely and time more coarsely.</translation>
    </message>
    <message>
        <source>定位補正</source>
        <translation>Balance</translation>
    </message>
    <message>
        <source>ボーカルの定位を補正します。ボーカルの定位が中央からずれている場合に有効です。</source>
        <translation>Corrects the position of the vocal. Helps when the vocal is not in the centre.</translation>
    </message>
    <message>
        <source>中央</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>定位補正を中央に戻す</source>
        <translation>Balance back to the centre</translation>
    </message>
    <message>
        <source>定位補正を中央に戻します。</source>
        <translation>Sets the balance back to the centre.</translation>
    </message>
    <message>
        <source>位相補正</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>ボーカルの位相を補正します。ボーカルの位相が左右にずれている場合に有効です。</source>
        <translation>Corrects the phase of the vocal. Helps when the vocal is out of phase between left and right.</translation>
    </message>
    <message>
        <source>位相補正を0に戻す</source>
        <translation>Phase back to 0</translation>
    </message>
    <message>
        <source>位相補正を0に戻します。</source>
        <translation>Sets the phase correction back to 0.</translation>
    </message>
    <message>
        <source>おすすめ設定</source>
        <translation>Suggest settings</translation>
    </message>
    <message>
        <source>選択した曲の分析から、ボーカルの定位に合わせた設定を選びます。元に戻すこともできます。</source>
        <translation>Chooses settings aimed at where the voice sits, from the selected song&apos;s analysis. Undo takes them back.</translation>
    </message>
    <message>
        <source>元に戻す</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>やり直し</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>曲を分析しています…</source>
        <translation>Analysing the song…</translation>
    </message>
    <message>
        <source>曲を分析しています… %1%</source>
        <translation>Analysing the song… %1%</translation>
    </message>
    <message>
        <source>この曲は分析できませんでした。</source>
        <translation>This song could not be analysed.</translation>
    </message>
    <message>
        <source>低</source>
        <translation>low</translation>
    </message>
    <message>
        <source>中</source>
        <translation>medium</translation>
    </message>
    <message>
        <source>高</source>
        <translation>high</translation>
    </message>
    <message>
        <source>目立つボーカルがない: 既定値</source>
        <translation>no voice stands out: defaults</translation>
    </message>
    <message>
        <source>中央にあり伴奏と分けられない: 既定値</source>
        <translation>centred, cannot separate from the band: defaults</translation>
    </message>
    <message>
        <source>ボーカルは中央</source>
        <translation>voice in the middle</translation>
    </message>
    <message>
        <source>ボーカルは左に %1 dB</source>
        <translation>voice %1 dB left</translation>
    </message>
    <message>
        <source>ボーカルは右に %1 dB</source>
        <translation>voice %1 dB right</translation>
    </message>
    <message>
        <source>、位相 %1°</source>
        <translation>, phase %1°</translation>
    </message>
    <message>
        <source>、まとまっている</source>
        <translation>, narrow</translation>
    </message>
    <message>
        <source>、広がっている</source>
        <translation>, broad</translation>
    </message>
    <message>
        <source>おすすめ設定 確度 %1: %2</source>
        <translation>Suggested settings, confidence %1: %2</translation>
    </message>
</context>
<context>
    <name>TPerSongSettings</name>
    <message>
        <source>「%1」だけの設定を表示しています。</source>
        <translation>Showing the own settings of “%1”.</translation>
    </message>
    <message>
        <source>「%1」だけの設定を変更しました。</source>
        <translation>Changed the settings of “%1” only.</translation>
    </message>
    <message numerus="yes">
        <source>選択した %n 曲だけの設定を変更しました。</source>
        <translation>
            <numerusform>Changed the settings of the %n selected song only.</numerusform>
            <numerusform>Changed the settings of the %n selected songs only.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>パネルの設定を変更しました。%n 曲は自分の設定のままです。</source>
        <translation>
            <numerusform>Changed the panel&apos;s settings; %n song keeps its own.</numerusform>
            <numerusform>Changed the panel&apos;s settings; %n songs keep their own.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 曲がパネルの設定に従います。</source>
        <translation>
            <numerusform>%n song now follows the panel&apos;s settings.</numerusform>
            <numerusform>%n songs now follow the panel&apos;s settings.</numerusform>
        </translation>
    </message>
    <message>
        <source>「%1」の設定をコピーしました。</source>
        <translation>Copied the settings of “%1”.</translation>
    </message>
    <message numerus="yes">
        <source>%n 曲に設定を貼り付けました。</source>
        <translation>
            <numerusform>Pasted the settings to %n song.</numerusform>
            <numerusform>Pasted the settings to %n songs.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TPresetPanel</name>
    <message>
        <source>ユーザー設定</source>
        <translation>User presets</translation>
    </message>
    <message>
        <source>呼び出すユーザー設定</source>
        <translation>Preset to recall</translation>
    </message>
    <message>
        <source>あらかじめ登録したユーザー設定を呼び出します。</source>
        <translation>Recalls a preset stored before.</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>Store</translation>
    </message>
    <message>
        <source>現在の設定を選択したユーザー設定に登録します。</source>
        <translation>Stores the current settings into the selected preset.</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>ユーザー設定の名前</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>登録するユーザー設定に付ける名前です。</source>
        <translation>The name the preset is stored with.</translation>
    </message>
    <message>
        <source>初期設定</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>ユーザー設定%1</source>
        <translation>User preset %1</translation>
    </message>
</context>
<context>
    <name>TPreviewPanel</name>
    <message>
        <source>リアルタイムプレビュー</source>
        <translation>Live preview</translation>
    </message>
    <message>
        <source>再生</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>選択中のファイルを再生しながら処理の効果を確認します。</source>
        <translation>Plays the selected file with the settings applied as they stand.</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>再生を停止して先頭に戻します。</source>
        <translation>Stops playing and goes back to the start.</translation>
    </message>
    <message>
        <source>一時停止</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>再生を一時停止します。もう一度押すと続きから再生します (Space)。</source>
        <translation>Pauses the song; press again to go on from there (Space).</translation>
    </message>
    <message>
        <source>ループ解除</source>
        <translation>Clear loop</translation>
    </message>
    <message>
        <source>繰り返し再生をやめて、曲の最後まで再生します。波形をドラッグするか [ と ] で範囲を決めると、その範囲を繰り返します (\)。</source>
        <translation>Stops repeating and plays on to the end of the song. Drag across the waveform, or mark its ends with [ and ], to repeat a stretch (\).</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>再生音量を調整します。</source>
        <translation>Sets the playback volume.</translation>
    </message>
    <message>
        <source>再生位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>現在の再生位置を表示・変更します。</source>
        <translation>Shows and changes the playback position.</translation>
    </message>
    <message>
        <source>波形</source>
        <translation>Waveform</translation>
    </message>
    <message>
        <source>再生中の曲の波形です。クリックした位置から再生し、ドラッグした範囲を繰り返し再生します。</source>
        <translation>The waveform of the song playing. Click to play from there; drag across it to repeat that stretch.</translation>
    </message>
    <message>
        <source>原音</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>処理前の原音と処理後の音を切り替えて聞き比べます (B)。</source>
        <translation>Switches between the original and the processed sound to compare them (B).</translation>
    </message>
</context>
<context>
    <name>TRunController</name>
    <message>
        <source>置き換える</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>その曲を飛ばす</source>
        <translation>Skip those songs</translation>
    </message>
    <message>
        <source>出力フォルダーを開く</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>処理するソースファイルにチェックを付けて下さい。</source>
        <translation>Check the source files to process.</translation>
    </message>
    <message>
        <source>出力先フォルダを選択して下さい。</source>
        <translation>Choose the output folder.</translation>
    </message>
    <message>
        <source>出力フォルダーに同じ名前のファイルが%1個あります。
置き換える場合は「はい」、その曲を飛ばす場合は「いいえ」、やめる場合は「キャンセル」を選んで下さい。</source>
        <translation>%1 results already exist in the output folder.
Choose Replace to overwrite them, Skip those songs to leave those songs out, or Cancel to stop.</translation>
    </message>
    <message>
        <source>%1 の結果が処理する曲 %2 を上書きしてしまうため、処理を開始できません。
別の出力フォルダーを選んで下さい。</source>
        <translation>The result of %1 would overwrite %2, a song of this run, so the run was not started.
Choose another output folder.</translation>
    </message>
    <message>
        <source>次の2曲の結果が同じファイルに書き出されるため、処理を開始できません。
%1
%2
書き出し先: %3
どちらかの曲のチェックを外すか、別の出力フォルダーで処理して下さい。</source>
        <translation>The results of these two songs would be written to the same file, so the run was not started.
%1
%2
File: %3
Uncheck one of the songs, or process it into another output folder.</translation>
    </message>
    <message>
        <source>処理が終わりました。完了 %1、失敗 %2、中止 %3、スキップ %4。</source>
        <translation>Run finished: %1 done, %2 failed, %3 stopped, %4 skipped.</translation>
    </message>
    <message>
        <source>失敗した曲:</source>
        <translation>Failed songs:</translation>
    </message>
    <message>
        <source>注意:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>曲ごとのおすすめ設定:</source>
        <translation>Settings suggested for each song:</translation>
    </message>
</context>
<context>
    <name>TRunPanel</name>
    <message>
        <source>ファイル出力</source>
        <translation>File output</translation>
    </message>
    <message>
        <source>処理開始...</source>
        <translation>Start...</translation>
    </message>
    <message>
        <source>出力先フォルダを指定して処理を開始します。</source>
        <translation>Asks for the output folder and starts processing.</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>処理を中断します。</source>
        <translation>Stops processing.</translation>
    </message>
    <message>
        <source>処理済みのファイル</source>
        <translation>Files done</translation>
    </message>
    <message>
        <source>処理中のファイルの進み具合</source>
        <translation>Progress of the current file</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>形式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>結果のファイル形式です。WAV以外には曲のタグとジャケット画像を付けます。</source>
        <translation>The file format of the results. Every format but WAV carries the song&apos;s tags and cover art.</translation>
    </message>
    <message>
        <source>ビットレート:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>品質:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>FLACの圧縮レベルです。大きいほど小さなファイルになります。</source>
        <translation>The FLAC compression level. Higher levels make smaller files.</translation>
    </message>
    <message>
        <source>MP3のVBR品質です。0が最高品質です。</source>
        <translation>The MP3 VBR quality. 0 is the best.</translation>
    </message>
    <message>
        <source>1秒あたりのビット数です。大きいほど高音質です。</source>
        <translation>Bits per second. More bits sound better.</translation>
    </message>
    <message>
        <source>Vorbisの品質です。大きいほど高音質です。</source>
        <translation>The Vorbis quality. Higher values sound better.</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>渡されたファイルのうち%1個は追加しませんでした（見つからない・曲でない・登録済み）。</source>
        <translation>%1 of the files handed over were not added (not found, not a song, or listed already).</translation>
    </message>
    <message>
        <source>別のHushwaveがすでに開かれています。</source>
        <translation>Another Hushwave is already open.</translation>
    </message>
</context>
<context>
    <name>TSourceListModel</name>
    <message>
        <source>処理が完了しました。</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>処理に失敗しました。</source>
        <translation>Failed.</translation>
    </message>
    <message>
        <source>処理を中止しました。</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>フォルダ</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>ｷｰﾁｪﾝｼﾞ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>結果がすでにあるため、飛ばしました。</source>
        <translation>Skipped: its results already exist.</translation>
    </message>
    <message>
        <source>この曲だけの設定</source>
        <translation>Own settings</translation>
    </message>
    <message>
        <source>パネルの設定</source>
        <translation>Panel&apos;s settings</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>この曲だけの設定: 定位補正 %1、位相補正 %2、振幅許容度 %3、位相許容度 %4、フレームサイズ %5</source>
        <translation>Own settings: balance %1, phase %2, level tolerance %3, phase tolerance %4, frame size %5</translation>
    </message>
</context>
<context>
    <name>TSourcePanel</name>
    <message>
        <source>パネルの設定に従う</source>
        <translation>Follow the panel&apos;s settings</translation>
    </message>
    <message>
        <source>この曲の設定をコピー</source>
        <translation>Copy this song&apos;s settings</translation>
    </message>
    <message>
        <source>コピーした設定を選択した曲に貼り付け</source>
        <translation>Paste the copied settings to the selected songs</translation>
    </message>
    <message>
        <source>ソースファイル</source>
        <translation>Source files</translation>
    </message>
    <message>
        <source>ソースファイルの一覧</source>
        <translation>List of source files</translation>
    </message>
    <message>
        <source>一覧の見出し</source>
        <translation>List headings</translation>
    </message>
    <message>
        <source>処理したいWAVファイルをここに登録します。</source>
        <translation>The songs to process go in this list.</translation>
    </message>
    <message>
        <source>すべてにチェック</source>
        <translation>Check all</translation>
    </message>
    <message>
        <source>すべての項目にチェックを付け外しします。</source>
        <translation>Checks or unchecks every entry.</translation>
    </message>
    <message>
        <source>ファイルを追加...</source>
        <translation>Add files...</translation>
    </message>
    <message>
        <source>ダイアログからファイルを選んでリストに追加します。</source>
        <translation>Chooses files in a dialog and adds them to the list.</translation>
    </message>
    <message>
        <source>リストから削除</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>選択したファイルをリストから削除します。</source>
        <translation>Removes the selected file from the list.</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>リストに登録されているファイルをすべてクリアします。</source>
        <translation>Removes every file from the list.</translation>
    </message>
    <message>
        <source>ドラッグ&amp;ドロップでもファイルを追加できます。</source>
        <translation>You can also drag and drop files here.</translation>
    </message>
</context>
<context>
    <name>TStatusLabel</name>
    <message>
        <source>%1：%2</source>
        <extracomment>A status line: %1 is the song&apos;s name, %2 what is being done to it.</extracomment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>TStereoFieldView</name>
    <message>
        <source>ステレオの分布</source>
        <translation>Stereo field</translation>
    </message>
    <message>
        <source>除く範囲: 左右の音量差 %1 dB ± %2 dB、位相差 %3° ± %4°</source>
        <translation>Removal window: level difference %1 dB ± %2 dB, phase difference %3° ± %4°</translation>
    </message>
    <message>
        <source>左右の音量差 dB</source>
        <translation>Level L/R, dB</translation>
    </message>
    <message>
        <source>位相差 °</source>
        <translation>Phase, °</translation>
    </message>
</context>
<context>
    <name>TUpdateCheck</name>
    <message>
        <source>新しいバージョンがあります。ダウンロードしますか？</source>
        <translation>A new version is available. Download it?</translation>
    </message>
</context>
<context>
    <name>TWaveToMidiDialog</name>
    <message>
        <source>自動採譜の設定</source>
        <translation>Transcription settings</translation>
    </message>
    <message>
        <source>これより低い入力レベルを無音とみなします。-100～0dBの範囲で設定します。余計な音を拾ってしまうときは高めに設定して下さい。</source>
        <translation>Input quieter than this counts as silence, from -100 to 0 dB. Set it higher when unwanted sounds are picked up.</translation>
    </message>
    <message>
        <source>曲のテンポを1分間あたりの4分音符の数で指定します。</source>
        <translation>The tempo of the song in quarter notes per minute.</translation>
    </message>
    <message>
        <source>4分音符</source>
        <translation>Quarter note</translation>
    </message>
    <message>
        <source>8分音符</source>
        <translation>Eighth note</translation>
    </message>
    <message>
        <source>16分音符</source>
        <translation>Sixteenth note</translation>
    </message>
    <message>
        <source>32分音符</source>
        <translation>Thirty-second note</translation>
    </message>
    <message>
        <source>3連8分音符</source>
        <translation>Eighth-note triplet</translation>
    </message>
    <message>
        <source>3連16分音符</source>
        <translation>Sixteenth-note triplet</translation>
    </message>
    <message>
        <source>出力するノートの最も短い音符の長さを指定します。</source>
        <translation>The shortest note the transcription writes.</translation>
    </message>
    <message>
        <source>1小節あたりの拍数を指定します。</source>
        <translation>The number of beats in a bar.</translation>
    </message>
    <message>
        <source>拍子の基準となる音価を指定します。</source>
        <translation>The note value of one beat.</translation>
    </message>
    <message>
        <source>GMで定義された128音色から選択します。</source>
        <translation>One of the 128 General MIDI instruments.</translation>
    </message>
    <message>
        <source>出力するノートのベロシティーを0～127の範囲で入力します。</source>
        <translation>The velocity of the notes written, from 0 to 127.</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>入力感度</source>
        <translation>Input sensitivity</translation>
    </message>
    <message>
        <source>テンポ</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>クオンタイズ</source>
        <translation>Quantize</translation>
    </message>
    <message>
        <source>拍子</source>
        <translation>Time signature</translation>
    </message>
    <message>
        <source>拍子の基準となる音価</source>
        <translation>Note value of a beat</translation>
    </message>
    <message>
        <source>音色</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>ベロシティー</source>
        <translation>Velocity</translation>
    </message>
</context>
<context>
    <name>WebLinks</name>
    <message>
        <source>デスクトップに開くためのプログラムが設定されていません</source>
        <translation>the desktop has no program set to open it</translation>
    </message>
    <message>
        <source>開くためのプログラム xdg-open が見つかりません</source>
        <translation>xdg-open, the program that opens it, is not installed</translation>
    </message>
    <message>
        <source>%1 を開けませんでした（%2）。</source>
        <translation>%1 could not be opened (%2).</translation>
    </message>
</context>
</TS>
