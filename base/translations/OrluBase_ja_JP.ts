<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>ダイアログ</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>ソフトウェアが予期せず終了しました。問題の分析に必要な項目を保存しますか？</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>クラッシュログの保存先</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Zip ファイル (*.zip)</translation>
    </message>
</context>
</TS>
