<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Boîte de dialogue</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>Le logiciel s'est fermé de manière inattendue. Voulez-vous enregistrer les éléments nécessaires à l'analyse du problème ?</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>Enregistrer le journal d'incident sous</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Fichier Zip (*.zip)</translation>
    </message>
</context>
</TS>
